import QtQuick
import Corvane.Kit

// A small flat tag: `title` in `ink` on `tint`.
Rectangle {
    id: tag
    required property string title
    required property color ink
    required property color tint

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    color: tint

    Text {
        id: label
        objectName: "tintTagText"
        anchors.centerIn: parent
        text: tag.title
        textFormat: Text.PlainText
        color: tag.ink
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
