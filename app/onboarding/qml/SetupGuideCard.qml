import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Onboarding

// The set-up guide as a card beside the section the user picked, along its top: where set-up
// stands, the status, a dot per step, a way back to the whole guide and the way out. The section
// keeps the window's whole width below it.
ToneFill {
    id: root
    required property OnboardingViewModel model

    implicitWidth: row.implicitWidth + 40
    implicitHeight: row.implicitHeight + 24
    tone: Tone.Surface
    Accessible.role: Accessible.Grouping
    Accessible.name: root.model.texts.cardHeading

    ToneFill {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        tone: Tone.Hairline
    }

    RowLayout {
        id: row
        x: 20
        width: parent.width - 40
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        ToneSymbol {
            Layout.alignment: Qt.AlignVCenter
            name: "shield.lefthalf.filled"
            tone: Tone.Accent
            size: 20
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3
            Row {
                width: parent.width
                spacing: 10
                ToneText {
                    id: heading
                    objectName: "guideCardHeading"
                    text: root.model.texts.cardHeading
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.body
                    font.weight: Font.DemiBold
                }
                ToneText {
                    objectName: "guideCardStep"
                    width: parent.width - heading.width - 10
                    anchors.baseline: heading.baseline
                    text: root.model.cardStepLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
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
                ToneText {
                    objectName: "guideCardStatusLine"
                    width: parent.width - 21
                    text: root.model.statusLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        // A dot per step, in its rail state's tone.
        Row {
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            Repeater {
                model: root.model.railRows
                delegate: ToneFill {
                    required property var modelData
                    required property int index
                    objectName: "guideCardDot" + index
                    width: 9
                    height: 9
                    radius: 4.5
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label
                    tone: modelData.markerTone
                    border.width: modelData.railState === OnboardingViewModel.RailUpcoming ? 1 : 0
                    outline: Tone.PlateHairline
                }
            }
        }
        WideButton {
            objectName: "guideCardShowGuide"
            Layout.alignment: Qt.AlignVCenter
            text: root.model.texts.showGuide
            kind: WideButtonStyle.Primary
            onClicked: root.model.showWholeGuide()
        }
        SquareButton {
            objectName: "guideCardSkip"
            Layout.alignment: Qt.AlignVCenter
            visible: root.model.skipVisible
            text: root.model.texts.skip
            kind: SquareButtonStyle.Link
            Accessible.description: root.model.texts.skipTooltip
            onClicked: root.model.skipForNow()
        }
    }
}
