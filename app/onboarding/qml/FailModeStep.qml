import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// The fourth step: what the filter does while the application is away. Nothing is chosen at
// first, and nothing reaches the filter before Continue.
Column {
    id: root
    objectName: "failModeStep"
    required property OnboardingViewModel model
    required property var content

    spacing: 16

    StepHeader {
        width: parent.width
        step: root.content.step
        title: root.content.title
        lead: root.content.lead
    }
    ToneText {
        objectName: "failModeNote"
        width: Math.min(parent.width, 520)
        text: root.content.figureNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Primary
        font.pixelSize: Fonts.callout
    }
    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: root.model.failModeCards
            delegate: ChoiceCardView {
                required property var modelData
                objectName: "failModeCard-" + modelData.value
                width: parent.width
                card: modelData
                selected: root.model.failModeSelection === modelData.value
                onChosen: root.model.selectFailMode(modelData.value)
            }
        }
    }
    WideButton {
        objectName: "continueButton"
        text: root.model.texts["continue"]
        kind: WideButtonStyle.Primary
        enabled: root.model.continueEnabled
        onClicked: root.model.confirmFailMode()
    }
    ToneText {
        objectName: "failModeFootnote"
        width: parent.width
        text: root.content.smallPrint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Tertiary
        font.pixelSize: Fonts.body
    }
}
