import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings

// A pane's groups of rows, one under the other, 16 points apart. A Column, not a layout: a
// Repeater straight in a layout can crash Qt 6.4.
Column {
    id: root
    required property var groups
    required property string caption
    signal acted(string action, var value)

    spacing: 16
    Layout.fillWidth: true

    Repeater {
        model: root.groups
        // The footer goes under the group here, at its wrapped height: a layout would size the group
        // by the footer's one-line height and squeeze the rows' frame.
        delegate: Column {
            id: group
            required property var model
            objectName: "settingsGroup_" + group.model.title
            width: root.width
            spacing: 7

            SettingsGroup {
                width: group.width
                title: group.model.title
                footer: ""

                Repeater {
                    model: group.model.rows
                    delegate: SettingsControlRow {
                        id: shownRow
                        required property var model
                        row: shownRow.model
                        caption: root.caption
                        onActed: (action, value) => root.acted(action, value)
                    }
                }
            }
            ToneText {
                objectName: "settingsGroupNote"
                visible: group.model.footer.length > 0
                width: Math.min(group.width, 560)
                text: group.model.footer
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
        }
    }
}
