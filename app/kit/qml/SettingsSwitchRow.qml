import QtQuick
import Corvane.Kit

// A settings row whose control is an on/off switch in `tint`, small unless `large`. The switch has
// no title of its own (the row's label shows it); a click flips `isOn` and signals `toggled`.
SettingsRow {
    id: row
    required property string title
    required property bool isOn
    required property color tint
    property bool large: false
    signal toggled(bool isOn)

    label: title

    Rectangle {
        id: track
        objectName: "settingsSwitch"
        readonly property bool on: row.isOn
        width: row.large ? 38 : 28
        height: row.large ? 22 : 16
        radius: height / 2
        color: row.isOn ? row.tint : Colors.quaternaryText
        border.width: 1
        border.color: Colors.plateHairline
        Accessible.role: Accessible.CheckBox
        Accessible.name: row.title
        Accessible.checked: row.isOn

        Rectangle {
            width: track.height - 4
            height: width
            radius: width / 2
            y: 2
            x: row.isOn ? track.width - width - 2 : 2
            color: "white"
            border.width: 1
            border.color: Colors.plateHairline
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                row.isOn = !row.isOn
                row.toggled(row.isOn)
            }
        }
    }
}
