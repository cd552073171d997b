import QtQuick
import Corvane.Kit

// A settings row whose control is an on/off switch in its `tone`, small unless `large`. The switch has
// no title of its own (the row's label shows it); a click flips `isOn` and signals `toggled`.
SettingsRow {
    id: row
    required property string title
    required property bool isOn
    required property int tone
    property bool large: false
    signal toggled(bool isOn)

    label: title

    OnOffSwitch {
        objectName: "settingsSwitch"
        checked: row.isOn
        large: row.large
        tone: row.tone
        label: row.title
        onToggled: on => {
            row.isOn = on
            row.toggled(on)
        }
    }
}
