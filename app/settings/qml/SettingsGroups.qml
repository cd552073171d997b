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

    Column {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: groupColumn
        Layout.fillWidth: true
        // A Column: a Repeater straight in a layout can crash Qt 6.4.
        visible: groupColumnItems.count > 0
        spacing: 16
        Repeater {
            id: groupColumnItems
            model: root.groups
            // The footer goes under the group here, at its wrapped height: a layout would size the group
            // by the footer's one-line height and squeeze the rows' frame.
            delegate: Column {
                id: group
                required property var modelData
                objectName: "settingsGroup_" + modelData.title
                width: groupColumn.width > 0 ? groupColumn.width : implicitWidth
                spacing: 7

                SettingsGroup {
                    width: group.width
                    title: group.modelData.title
                    footer: ""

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
                Text {
                    objectName: "settingsGroupNote"
                    visible: group.modelData.footer.length > 0
                    width: Math.min(group.width, 560)
                    text: group.modelData.footer
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.body
                }
            }
        }
    }
}
