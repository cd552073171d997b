import QtQuick
import Corvane.Kit

// A verdict framed in its colour: the title when given, else "Allow", "Deny" or "Ask".
Rectangle {
    id: tag
    required property int verdict
    property string title: ""

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    color: "transparent"
    border.width: 1
    border.color: look.tagBorder

    VerdictStyle {
        id: look
        verdict: tag.verdict
    }
    Text {
        id: label
        objectName: "verdictTagText"
        anchors.centerIn: parent
        text: VerdictCharts.tagText(tag.verdict, tag.title)
        textFormat: Text.PlainText
        color: look.color
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
