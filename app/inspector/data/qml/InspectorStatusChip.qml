import QtQuick
import Corvane.Kit
import Corvane.Inspector

// A short status word or code in a square chip of its tone's colour (InspectorFormat's StatusTone:
// 0 success, 1 failure, 2 sealed, 3 neutral): the text, a 12 % fill and a 50 % outline inside
// its edge, all from that one colour.
Rectangle {
    id: chip
    required property string text
    required property int tone
    readonly property var colors: InspectorColors.chips[chip.tone]

    objectName: "inspectorStatusChip"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    color: chip.colors.fill
    border.width: 1
    border.color: chip.colors.outline
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    Text {
        id: label
        objectName: "chipText"
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.family: "monospace"
        font.pixelSize: Fonts.caption
        font.weight: Font.Medium
        color: chip.colors.text
    }
}
