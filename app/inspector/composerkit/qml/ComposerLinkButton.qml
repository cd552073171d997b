import QtQuick
import Corvane.Kit

// A borderless link-style button: an optional symbol, then its title, in the accent colour; at
// 45 % when disabled.
Item {
    id: link
    required property string text
    property string symbol: ""
    signal clicked()

    implicitWidth: row.implicitWidth + 8
    implicitHeight: 24
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    Row {
        id: row
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        ToneSymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: link.symbol.length > 0
            name: link.symbol
            size: 12
            tone: Tone.Accent
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: link.text
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Accent
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: link.enabled
        onClicked: link.clicked()
    }
}
