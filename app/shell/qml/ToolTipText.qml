import QtQuick
import Corvane.Kit

// A help tag drawn under its parent while the pointer rests on it.
Rectangle {
    id: root
    required property string text

    y: parent.height + 4
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    z: 10
    color: Colors.brandElevated
    border.color: Colors.brandHairline

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: Fonts.caption
        color: Colors.text
    }
}
