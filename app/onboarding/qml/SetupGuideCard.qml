import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Onboarding

// The set-up guide as a card beside the section the user picked: its steps with their state, the
// status, a way back to the whole guide and the way out.
Rectangle {
    id: root
    required property OnboardingViewModel model

    implicitWidth: 280
    implicitHeight: content.implicitHeight + 40
    color: Colors.brandSurface
    Accessible.role: Accessible.Grouping
    Accessible.name: root.model.texts.cardHeading

    Rectangle {
        width: 1
        height: parent.height
        color: Colors.brandHairline
    }

    Column {
        id: content
        x: 18
        y: 20
        width: parent.width - 36
        spacing: 14

        Text {
            objectName: "guideCardHeading"
            width: parent.width
            text: root.model.texts.cardHeading
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.text
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
        }
        Row {
            objectName: "guideCardStatus"
            width: parent.width
            spacing: 7
            Accessible.role: Accessible.StaticText
            Accessible.name: root.model.statusLine
            Item {
                width: 14
                height: 14
                BusyIndicator {
                    visible: root.model.indicator === OnboardingViewModel.SpinnerIndicator
                    running: visible
                    anchors.fill: parent
                }
                VerdictMark {
                    visible: root.model.indicator !== OnboardingViewModel.SpinnerIndicator
                    y: 3
                    size: 9
                    verdict: root.model.statusVerdict
                }
            }
            Text {
                objectName: "guideCardStatusLine"
                width: parent.width - 21
                text: root.model.statusLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondaryText
                font.pixelSize: Fonts.body
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.model.railRows
                delegate: Row {
                    id: step
                    required property var modelData
                    required property int index
                    objectName: "guideCardStep" + index
                    width: parent.width
                    spacing: 9
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label
                    Rectangle {
                        y: 4
                        width: 10
                        height: 10
                        radius: 5
                        Accessible.ignored: true
                        color: Colors.toneColors[step.modelData.markerTone]
                        border.width: step.modelData.railState === OnboardingViewModel.RailUpcoming ? 1 : 0
                        border.color: Colors.plateHairline
                    }
                    Column {
                        width: parent.width - 19
                        Text {
                            objectName: "guideCardStepTitle"
                            width: parent.width
                            text: step.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Colors.toneColors[step.modelData.titleTone]
                            font.pixelSize: Fonts.callout
                        }
                        Text {
                            objectName: "guideCardStepDetail"
                            width: parent.width
                            visible: text.length > 0
                            text: step.modelData.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.caption
                        }
                    }
                }
            }
        }
        // What went wrong in the current step, in full: the whole guide says what to do about it.
        Text {
            objectName: "guideCardProblem"
            width: parent.width
            visible: text.length > 0
            text: root.model.content.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.secondaryText
            font.pixelSize: Fonts.caption
        }
        WideButton {
            objectName: "guideCardShowGuide"
            width: parent.width
            text: root.model.texts.showGuide
            kind: WideButtonStyle.Primary
            onClicked: root.model.showWholeGuide()
        }
        SquareButton {
            objectName: "guideCardSkip"
            visible: root.model.skipVisible
            x: -4
            text: root.model.texts.skip
            kind: SquareButtonStyle.Link
            Accessible.description: root.model.texts.skipTooltip
            onClicked: root.model.skipForNow()
        }
    }
}
