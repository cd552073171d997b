import QtQuick
import Corvane.Kit

// One numbered instruction: the number in a small outlined square, the sentence beside it.
Item {
    id: line
    required property int number
    required property string text

    implicitWidth: 18 + 9 + sentence.implicitWidth
    implicitHeight: Math.max(18, sentence.implicitHeight + 1)
    width: parent ? parent.width : implicitWidth
    Accessible.role: Accessible.StaticText
    Accessible.name: line.number + ". " + line.text

    ToneFill {
        objectName: "numberBox"
        width: 18
        height: 18
        border.width: 1
        outline: Tone.PlateHairline
        ToneText {
            objectName: "lineNumber"
            anchors.centerIn: parent
            text: line.number
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
    }
    ToneText {
        id: sentence
        objectName: "lineText"
        x: 27
        y: 1
        width: line.width - 27
        text: line.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Primary
        font.pixelSize: Fonts.callout
    }
}
