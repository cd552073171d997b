import QtQuick
import Corvane.Kit

// A checkbox without a visible label: a small square, filled with the accent and ticked when on.
// Clicking signals `toggled` with the new state; the owner writes it.
Rectangle {
    id: box
    required property bool checked
    property string label: ""
    signal toggled(bool checked)

    implicitWidth: 14
    implicitHeight: 14
    radius: 3
    color: look.fill
    border.width: 1
    border.color: look.border
    InteractionColors { id: look; look: InteractionColors.Check; selected: box.checked }
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: box.toggled(!box.checked)

    ToneSymbol {
        anchors.centerIn: parent
        visible: box.checked
        name: "checkmark"
        size: 11
        tone: Tone.White
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        onClicked: box.toggled(!box.checked)
    }
}
