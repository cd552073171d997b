import QtQuick
import Corvane.Kit

// A small outlined key label for a keyboard shortcut, in this desktop's key names (the glyph ⌘ reads
// "Ctrl"); its `tone` clear (the default) is no tint.
Rectangle {
    id: cap
    required property string text
    property int tone: Tone.Clear
    readonly property color tint: Colors.toneColors[tone]

    implicitWidth: label.implicitWidth + 8
    implicitHeight: label.implicitHeight
    width: implicitWidth
    height: implicitHeight
    color: "transparent"
    border.width: 1
    border.color: look.keyCapBorder
    Accessible.ignored: true

    OutlineStyle {
        id: look
        tint: cap.tint
    }
    Text {
        id: label
        objectName: "keyCapText"
        x: 4
        text: KitTexts.keyCap(cap.text)
        textFormat: Text.PlainText
        color: look.keyCapText
        font.pixelSize: Fonts.caption
    }
}
