import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The count column of the grouped list: the blocked launches in red, the launches, and the time
// of the last one.
ColumnLayout {
    id: cell
    required property string countText
    required property string blockedText
    required property string lastText

    Layout.preferredWidth: 130
    Layout.alignment: Qt.AlignTop
    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: cell.blockedText + " " + cell.countText + " " + cell.lastText

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 6
        ToneText {
            visible: cell.blockedText.length > 0
            text: cell.blockedText
            textFormat: Text.PlainText
            tone: Tone.Red
            font.pixelSize: Fonts.callout
            font.weight: Font.Medium
        }
        ToneText {
            text: cell.countText
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
            font.weight: Font.Medium
        }
    }
    ToneText {
        Layout.alignment: Qt.AlignRight
        text: cell.lastText
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
    }
}
