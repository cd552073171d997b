import QtQuick
import Corvane.Kit

// The kit's one on/off switch, small unless `large`, in `tint` when on. It has no title of its own
// (`label` names it for accessibility); a click signals `toggled` with the wished value and leaves
// `checked` to the caller, which shows what the model then holds.
Rectangle {
    id: track
    required property bool checked
    property string label: ""
    property bool large: false
    // The on colour: the kit tone a model hands, the only colour a view gives.
    property int tone: Tone.Accent
    readonly property color tint: Colors.toneColors[tone]
    signal toggled(bool on)

    implicitWidth: large ? 38 : 28
    implicitHeight: large ? 22 : 16
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: trackLook.fill
    border.width: 1
    border.color: Colors.plateHairline
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checked: checked
    InteractionColors { id: trackLook; look: InteractionColors.Switch; selected: track.checked; tint: track.tint }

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
