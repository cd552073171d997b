import QtQuick
import Corvane.Kit

// A check box with its label; a click signals `toggled` with the wished value. Without a visible
// label (`showsLabel` false) the label names it for accessibility only.
Item {
    id: check
    required property bool checked
    required property string label
    property bool showsLabel: true
    signal toggled(bool on)

    implicitWidth: box.width + (check.showsLabel ? caption.implicitWidth + 6 : 0)
    implicitHeight: Math.max(box.height, caption.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: check.label
    Accessible.checked: check.checked
    Accessible.onToggleAction: check.toggled(!check.checked)

    Rectangle {
        id: box
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 2
        color: boxLook.fill
        border.width: 1
        border.color: boxLook.border
        InteractionColors { id: boxLook; look: InteractionColors.Check; selected: check.checked }
        ToneSymbol {
            anchors.centerIn: parent
            visible: check.checked
            name: "checkmark"
            size: 10
            tone: Tone.White
        }
    }
    ToneText {
        id: caption
        visible: check.showsLabel
        x: box.width + 6
        anchors.verticalCenter: parent.verticalCenter
        text: check.label
        textFormat: Text.PlainText
        tone: Tone.Primary
        font.pixelSize: Fonts.callout
    }
    MouseArea {
        anchors.fill: parent
        onClicked: check.toggled(!check.checked)
    }
}
