import QtQuick
import Corvane.Kit

// The small protocol chip of a stream ("WEBSOCKET", "SSE"): accent text on a light accent tint.
ToneFill {
    id: chip
    required property string text

    objectName: "streamKindChip"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    tone: Tone.AccentChip
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    ToneText {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.letterSpacing: 0.4
        tone: Tone.Accent
    }
}
