import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections

// One label and value of the inspector's grids; the value is outside data, shown as plain text.
RowLayout {
    id: row
    required property string label
    required property string value
    required property bool monospaced
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + value

    ToneText {
        Layout.preferredWidth: 76
        Layout.alignment: Qt.AlignTop
        text: row.label
        font.pixelSize: Fonts.caption
        tone: Tone.Tertiary
    }
    ToneTextEdit {
        Layout.fillWidth: true
        text: row.value
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.pixelSize: Fonts.body
        font.family: Fonts.family(row.monospaced)
        tone: Tone.Primary
    }
}
