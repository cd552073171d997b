import QtQuick
import Corvane.Kit

// The verdict's word (or `title`) in its colour on a 14 % wash of it.
Rectangle {
    id: chip
    required property int verdict
    property string title: ""

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    color: look.chipFill

    VerdictStyle {
        id: look
        verdict: chip.verdict
    }
    Text {
        id: label
        objectName: "verdictChipText"
        anchors.centerIn: parent
        text: VerdictCharts.tagText(chip.verdict, chip.title)
        textFormat: Text.PlainText
        maximumLineCount: 1
        color: look.chipText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
