import QtQuick
import Corvane.Kit

// The small protocol chip of a stream ("WEBSOCKET", "SSE"): accent text on a light accent tint.
Rectangle {
    id: chip
    required property string text

    objectName: "streamKindChip"
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    color: Colors.accentChip
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.text

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.letterSpacing: 0.4
        color: Colors.brandAccent
    }
}
