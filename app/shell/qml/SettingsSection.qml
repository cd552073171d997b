import QtQuick
import Corvane.Settings
import Corvane.Traffic
import Corvane.Blocklists
import Corvane.Updates as Updates

// The Settings section as the main window shows it: the pane rail and the selected pane, with the
// panels of the modules this build has.
SettingsView {
    id: section
    // The main window's model.
    required property var window

    objectName: "settingsSection"
    model: window.settings
    managedSettings: window.managedSettings
    catalog: window.modulesCatalog
    dataBudgetPanel: window.dataBudgetDetail !== null ? dataBudgetDetailPanel : null
    blocklistPanel: window.blocklistDetail !== null ? blocklistDetailPanel : null
    updatesPanel: window.updates !== null ? updatesPane : null

    Component {
        id: dataBudgetDetailPanel
        DataBudgetDetail { model: section.window.dataBudgetDetail }
    }
    Component {
        id: blocklistDetailPanel
        BlocklistDetail { model: section.window.blocklistDetail }
    }
    Component {
        id: updatesPane
        Updates.UpdatesPane { model: section.window.updates }
    }
}
