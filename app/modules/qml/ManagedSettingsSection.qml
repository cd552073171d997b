import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// What the organisation forces: a row per forced value and one for the values it ignored.
SettingsGroup {
    id: root
    required property ManagedSettingsSectionModel model

    objectName: "managedSettingsSection"
    visible: root.model.shown
    title: root.model.title
    footer: root.model.footer

    Repeater {
        model: root.model.rows
        delegate: SettingsRow {
            required property var modelData
            label: modelData.title
            help: ""
            ToneText {
                text: modelData.value
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
    }
    SettingsRow {
        objectName: "managedIgnored"
        visible: root.model.hasIgnored
        label: root.model.ignoredLabel
        help: root.model.ignoredHelp
        ToneText {
            text: root.model.ignoredCount
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
    }
}
