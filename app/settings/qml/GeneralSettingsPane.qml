import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The General pane: what the organisation forces, then protection, startup, the fail mode,
// the interface and uninstalling.
ColumnLayout {
    id: root
    required property SettingsViewModel model
    property ManagedSettingsSectionModel managedSettings: null

    objectName: "generalSettingsPane"
    spacing: 16
    Component.onCompleted: root.model.startupShown()

    PaneTitle { title: root.model.paneTitle }
    Loader {
        Layout.fillWidth: true
        active: root.managedSettings !== null
        // The model's word, not the item's: a hidden Loader hides its item, which would keep it hidden.
        visible: root.managedSettings !== null && root.managedSettings.shown
        sourceComponent: ManagedSettingsSection { model: root.managedSettings }
    }
    SettingsGroups {
        groups: root.model.groups
        caption: root.model.managedCaption
        onActed: (action, value) => root.model.act(action, value)
    }
}
