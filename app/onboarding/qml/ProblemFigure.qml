import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// A problem the system reported: a red heading, the message as reported (selectable, so it can be
// copied into a report) and, for the errors whose code it knows, one sentence of advice ("" for none).
ToneFill {
    id: figure
    required property string message
    required property string advice

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28
    tone: Tone.Well
    border.width: 1
    outline: Tone.Red
    Accessible.role: Accessible.AlertMessage
    Accessible.name: OnboardingTexts.t.problemTitle + ". " + figure.message + (figure.advice.length > 0 ? " " + figure.advice : "")

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        Row {
            spacing: 6
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle"
                tone: Tone.Red
                size: 14
            }
            ToneText {
                objectName: "problemTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: OnboardingTexts.t.problemTitle
                textFormat: Text.PlainText
                tone: Tone.Red
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
        }
        ToneTextEdit {
            objectName: "problemMessage"
            width: parent.width
            text: figure.message
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
        }
        ToneText {
            objectName: "problemAdvice"
            visible: figure.advice.length > 0
            width: parent.width
            text: figure.advice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
    }
}
