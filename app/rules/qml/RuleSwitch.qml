import QtQuick
import Corvane.Kit

// An on/off switch without a title of its own; a click signals `toggled` with the wished value
// and leaves `checked` to the caller, which shows what the model then holds.
Rectangle {
    id: track
    required property bool checked
    property string label: ""
    property bool small: true
    property color tint: Colors.brandAccent
    signal toggled(bool on)

    implicitWidth: small ? 28 : 38
    implicitHeight: small ? 16 : 22
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: checked ? tint : Colors.quaternaryText
    border.width: 1
    border.color: Colors.plateHairline
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checked: checked

    Rectangle {
        width: track.height - 4
        height: width
        radius: width / 2
        y: 2
        x: track.checked ? track.width - width - 2 : 2
        color: "white"
        border.width: 1
        border.color: Colors.plateHairline
    }
    MouseArea {
        anchors.fill: parent
        onClicked: track.toggled(!track.checked)
    }
}
