import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A toolbar button of the Requests tab: its symbol and label, the help text as a tooltip.
Rectangle {
    id: button
    required property string symbol
    required property string label
    property string help: ""
    property bool enabledState: true
    signal activated()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 26
    radius: 4
    color: buttonLook.fill
    InteractionColors { id: buttonLook; look: InteractionColors.ToolButton; pressed: area.pressed; hovered: area.containsMouse }
    border.width: 1
    border.color: hairlineInk.color
    opacity: button.enabledState ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.description: button.help

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        ToneSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 12
            tone: Tone.Primary
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Primary
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabledState
        onClicked: button.activated()
    }
    ToolTip.visible: area.containsMouse && button.help.length > 0
    ToolTip.text: button.help
    ToolTip.delay: 600

    ToneColor { id: hairlineInk; tone: Tone.Hairline }
}
