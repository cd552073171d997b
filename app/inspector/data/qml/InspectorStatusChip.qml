import QtQuick
import Corvane.Kit

// A short status word or code in a square chip of its kit tone (InspectorFormat's statusTone):
// the text, a 12 % fill and a 50 % outline inside its edge, all from that one colour.
Rectangle {
    id: chip
    required property string text
    required property int tone

    objectName: "inspectorStatusChip"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    color: style.chipFill
    border.width: 1
    border.color: style.chipOutline
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    PlateStyle {
        id: style
        tone: chip.tone
    }

    ToneText {
        id: label
        objectName: "chipText"
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.family: Fonts.monospace
        font.pixelSize: Fonts.caption
        font.weight: Font.Medium
        tone: chip.tone
    }
}
