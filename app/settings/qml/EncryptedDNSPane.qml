import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Encrypted DNS pane.
ColumnLayout {
    id: root
    required property SettingsViewModel model

    objectName: "dnsSettingsPane"
    spacing: 16

    PaneTitle { title: root.model.paneTitle }
    SettingsGroups {
        groups: root.model.groups
        caption: root.model.managedCaption
        onActed: (action, value) => root.model.act(action, value)
    }
}
