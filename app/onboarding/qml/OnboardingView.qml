import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Onboarding

// The set-up guide: the rail of steps with the status and the way out on the left, the current
// step on the stage to the right. Return presses the step's default button.
ToneFill {
    id: root
    required property OnboardingViewModel model

    implicitWidth: 1080
    implicitHeight: 700
    tone: Tone.Background
    focus: true
    Keys.onReturnPressed: root.model.pressDefault()
    Keys.onEnterPressed: root.model.pressDefault()

    ToneFill {
        id: rail
        objectName: "onboardingRail"
        width: 240
        height: parent.height
        tone: Tone.Surface

        ToneFill {
            anchors.right: parent.right
            width: 1
            height: parent.height
            tone: Tone.Hairline
        }
        Column {
            id: railTop
            x: 18
            y: 20
            width: parent.width - 36
            spacing: 18
            // The kit's caption tone is made for the stage; on the lighter rail it would fade out,
            // so the rail's caption takes the secondary tone, as its other texts do.
            ToneText {
                objectName: "railCaption"
                width: parent.width
                text: KitTexts.capLabel(root.model.texts.railCaption)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
                font.weight: Font.Medium
                font.letterSpacing: 0.7
            }
            Repeater {
                model: root.model.railRows
                delegate: Row {
                    id: railRow
                    required property var modelData
                    required property int index
                    objectName: "railRow" + index
                    readonly property string state: modelData.state
                    width: railTop.width
                    spacing: 10
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label
                    ToneFill {
                        objectName: "railMarker"
                        width: 22
                        height: 22
                        Accessible.ignored: true
                        tone: railRow.modelData.markerTone
                        border.width: railRow.modelData.railState === OnboardingViewModel.RailUpcoming ? 1 : 0
                        outline: Tone.PlateHairline
                        ToneSymbol {
                            visible: railRow.modelData.railState === OnboardingViewModel.RailDone
                            anchors.centerIn: parent
                            name: "checkmark"
                            tone: Tone.White
                            size: 11
                        }
                        ToneText {
                            visible: railRow.modelData.railState !== OnboardingViewModel.RailDone
                            anchors.centerIn: parent
                            text: railRow.modelData.number
                            textFormat: Text.PlainText
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                            tone: railRow.modelData.numberTone
                        }
                    }
                    Column {
                        width: parent.width - 32
                        spacing: 1
                        ToneText {
                            objectName: "railTitle"
                            width: parent.width
                            text: railRow.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: railRow.modelData.titleTone
                            font.pixelSize: Fonts.callout
                            font.weight: railRow.modelData.railState === OnboardingViewModel.RailCurrent ? Font.Medium
                                                                                                       : Font.Normal
                        }
                        ToneText {
                            objectName: "railDetail"
                            width: parent.width
                            visible: text.length > 0
                            text: railRow.modelData.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                    }
                }
            }
        }
        Column {
            id: foot
            x: 18
            width: parent.width - 36
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 10
            ToneFill {
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
            Row {
                objectName: "statusRow"
                width: parent.width
                spacing: 7
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.statusLine
                Item {
                    width: 14
                    height: 14
                    BusyIndicator {
                        objectName: "statusSpinner"
                        visible: root.model.indicator === OnboardingViewModel.SpinnerIndicator
                        running: visible
                        anchors.fill: parent
                    }
                    VerdictMark {
                        objectName: "statusMark"
                        visible: root.model.indicator !== OnboardingViewModel.SpinnerIndicator
                        y: 3
                        size: 9
                        verdict: root.model.statusVerdict
                    }
                }
                ToneText {
                    objectName: "statusLine"
                    width: parent.width - 21
                    text: root.model.statusLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.body
                }
            }
            Row {
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.texts.brandName + ", " + root.model.texts.brandLine
                ToneSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "shield.lefthalf.filled"
                    tone: Tone.Accent
                    size: 17
                }
                Column {
                    ToneText {
                        text: root.model.texts.brandName
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                        font.weight: Font.Medium
                    }
                    ToneText {
                        text: root.model.texts.brandLine
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                    }
                }
            }
            SquareButton {
                objectName: "skipButton"
                visible: root.model.skipVisible
                x: -4
                text: root.model.texts.skip
                kind: SquareButtonStyle.Link
                Accessible.description: root.model.texts.skipTooltip
                ToolTip.visible: skipHover.hovered
                ToolTip.text: root.model.texts.skipTooltip
                ToolTip.delay: 600
                HoverHandler {
                    id: skipHover
                }
                onClicked: root.model.skipForNow()
            }
        }
    }

    Flickable {
        id: stage
        objectName: "onboardingStage"
        x: rail.width
        width: parent.width - rail.width
        height: parent.height
        clip: true
        contentWidth: width
        contentHeight: stepHolder.height + 52
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Item {
            id: stepHolder
            readonly property int step: root.model.step
            property int shownStep: -1
            x: 28
            y: 26
            // A new step comes in from the trailing edge (with reduced motion it only fades in);
            // the first one is simply there.
            Component.onCompleted: shownStep = step
            onStepChanged: {
                if (shownStep >= 0 && shownStep !== step)
                    stepEntry.restart()
                shownStep = step
            }
            ParallelAnimation {
                id: stepEntry
                NumberAnimation {
                    target: stepHolder
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 280
                    easing.type: Easing.OutQuad
                }
                NumberAnimation {
                    target: stepHolder
                    property: "x"
                    from: Appearance.reduceMotion ? 28 : 52
                    to: 28
                    duration: Appearance.reduceMotion ? 0 : 280
                    easing.type: Easing.OutQuad
                }
            }
            width: Math.min(stage.width - 56, 640)
            height: loader.item ? loader.item.implicitHeight : 0
            Loader {
                id: loader
                objectName: "stepLoader"
                width: parent.width
                sourceComponent: {
                    switch (root.model.content.view) {
                    case OnboardingViewModel.InstallView: return installStep
                    case OnboardingViewModel.ApproveView: return approveStep
                    case OnboardingViewModel.AllowView: return allowStep
                    case OnboardingViewModel.FailModeView: return failModeStep
                    default: return doneStep
                    }
                }
            }
        }
    }

    Component {
        id: installStep
        InstallStep { model: root.model; content: root.model.content; width: stepHolder.width }
    }
    Component {
        id: approveStep
        ApproveStep { model: root.model; content: root.model.content; width: stepHolder.width }
    }
    Component {
        id: allowStep
        AllowStep { model: root.model; content: root.model.content; width: stepHolder.width }
    }
    Component {
        id: failModeStep
        FailModeStep { model: root.model; content: root.model.content; width: stepHolder.width }
    }
    Component {
        id: doneStep
        DoneStep { model: root.model; content: root.model.content; width: stepHolder.width }
    }
}
