import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// A step's heading: its place among the steps, its title and the lead sentence under it.
Column {
    id: header
    required property int step
    required property string title
    required property string lead

    spacing: 4

    CapLabel {
        objectName: "stepCaption"
        width: parent.width
        text: OnboardingTexts.stepCaption(header.step)
    }
    ToneText {
        objectName: "stepTitle"
        width: parent.width
        text: header.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Primary
        font.pixelSize: 21
        font.weight: Font.Medium
        font.letterSpacing: -0.3
    }
    Item {
        width: 1
        height: 2
    }
    ToneText {
        objectName: "stepLead"
        width: Math.min(parent.width, 520)
        text: header.lead
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        tone: Tone.Secondary
        font.pixelSize: Fonts.callout
    }
}
