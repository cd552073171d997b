import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Traffic and Log pane: measuring traffic, and the in-memory connection log.
ColumnLayout {
    id: root
    required property SettingsViewModel model

    objectName: "trafficSettingsPane"
    spacing: 16

    PaneTitle { title: root.model.paneTitle }
    SettingsGroups {
        groups: root.model.groups
        caption: root.model.managedCaption
        onActed: (action, value) => root.model.act(action, value)
    }
}
