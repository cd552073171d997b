import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The About pane: the version, the maker and the data credits.
ColumnLayout {
    id: root
    required property SettingsViewModel model

    objectName: "aboutSettingsPane"
    spacing: 16

    PaneTitle { title: root.model.paneTitle }
    SettingsGroups {
        groups: root.model.groups
        caption: root.model.managedCaption
        onActed: (action, value) => root.model.act(action, value)
    }
}
