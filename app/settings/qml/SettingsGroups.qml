import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings

// A pane's groups of rows, one under the other, 16 points apart.
ColumnLayout {
    id: root
    required property var groups
    required property string caption
    signal acted(string action, var value)

    spacing: 16
    Layout.fillWidth: true

    Repeater {
        model: root.groups
        delegate: SettingsGroup {
            id: group
            required property var modelData
            objectName: "settingsGroup_" + modelData.title
            title: modelData.title
            footer: modelData.footer
            Layout.fillWidth: true

            Repeater {
                model: group.modelData.rows
                delegate: SettingsControlRow {
                    required property var modelData
                    row: modelData
                    caption: root.caption
                    onActed: (action, value) => root.acted(action, value)
                }
            }
        }
    }
}
