import QtQuick
import Corvane.Kit

// The header row of the geek plates: the title, an optional quieter subtitle on its baseline,
// then the trailing items at the end of the row.
Item {
    id: header
    required property string title
    property string subtitle: ""
    default property alias trailing: trailingRow.data

    implicitHeight: Math.max(titleText.implicitHeight, trailingRow.implicitHeight) + 9
    implicitWidth: titleText.implicitWidth + subtitleText.implicitWidth + trailingRow.implicitWidth + 24 + 26

    ToneText {
        id: titleText
        objectName: "plateTitle"
        x: 12
        y: 9
        text: header.title
        textFormat: Text.PlainText
        tone: Tone.Primary
        font.pixelSize: Fonts.body
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
    }
    ToneText {
        id: subtitleText
        objectName: "plateSubtitle"
        visible: header.subtitle.length > 0
        anchors.left: titleText.right
        anchors.leftMargin: 8
        anchors.baseline: titleText.baseline
        text: header.subtitle
        textFormat: Text.PlainText
        tone: Tone.Tertiary
        font.pixelSize: Fonts.caption
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: titleText.verticalCenter
        spacing: 8
    }
}
