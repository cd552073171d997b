import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Camera and Mic pane: monitoring, its notifications and, in geek mode, attribution and history.
ColumnLayout {
    id: root
    required property SettingsViewModel model

    objectName: "devicesSettingsPane"
    spacing: 16

    PaneTitle { title: root.model.paneTitle }
    SettingsGroups {
        groups: root.model.groups
        caption: root.model.managedCaption
        onActed: (action, value) => root.model.act(action, value)
    }
}
