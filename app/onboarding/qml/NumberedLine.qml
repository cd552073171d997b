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

    Rectangle {
        objectName: "numberBox"
        width: 18
        height: 18
        color: "transparent"
        border.width: 1
        border.color: Colors.plateHairline
        Text {
            objectName: "lineNumber"
            anchors.centerIn: parent
            text: line.number
            textFormat: Text.PlainText
            color: Colors.secondaryText
            font.pixelSize: Fonts.caption
        }
    }
    Text {
        id: sentence
        objectName: "lineText"
        x: 27
        y: 1
        width: line.width - 27
        text: line.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Colors.text
        font.pixelSize: Fonts.callout
    }
}
