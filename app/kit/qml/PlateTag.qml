import QtQuick
import Corvane.Kit

// A short outlined tag inside a plate row: `text` in its `tone`, bordered by the tint at 50 %, always
// at its own size.
Rectangle {
    id: tag
    required property string text
    required property int tone
    readonly property color tint: Colors.toneColors[tone]

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    color: "transparent"
    border.width: 1
    border.color: style.plateTagBorder

    PlateStyle {
        id: style
        tint: tag.tint
    }
    Text {
        id: label
        objectName: "plateTagText"
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        color: tag.tint
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
