import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Settings section: the pane rail beside the selected pane, which scrolls on its own and is
// made anew whenever another pane is selected (it starts at the top, with fresh view state); the
// scroll area stays.
ToneFill {
    id: root
    required property SettingsViewModel model
    // What the application gives the panes: the managed-settings summary, the module catalogue
    // with its modules' panels, and the updater's settings (none: this build has no updater).
    property ManagedSettingsSectionModel managedSettings: null
    property ModulesCatalogModel catalog: null
    property Component dataBudgetPanel: null
    property Component blocklistPanel: null
    property Component inspectorPanel: null
    property Component updatesPanel: null

    objectName: "settingsView"
    tone: Tone.Background

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SettingsRail {
            Layout.preferredWidth: 176
            Layout.fillHeight: true
            model: root.model
        }
        // One scroll area for every pane: a new pane is made in it and starts at the top.
        ScrollView {
            id: scroll
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            Item {
                width: scroll.availableWidth
                implicitHeight: paneLoader.implicitHeight + 40
                Loader {
                    id: paneLoader
                    objectName: "paneLoader"
                    x: 22
                    y: 20
                    // The module catalogue's two columns need the whole width; other panes read
                    // best at most 760 points wide.
                    width: root.model.paneFillsWidth ? parent.width - 44 : Math.min(760, parent.width - 44)
                    // Chosen at each switch, not bound: the pane is made anew with fresh view state.
                    Component.onCompleted: sourceComponent = root.paneFor(root.model.paneView)
                }
            }
        }
    }

    // Another pane: made anew, at the top of the scroll area.
    Connections {
        target: root.model
        function onPaneReplaced() {
            paneLoader.sourceComponent = null
            scroll.contentItem.contentY = 0
            paneLoader.sourceComponent = root.paneFor(root.model.paneView)
        }
    }
    function paneFor(pane) {
        switch (pane) {
        case SettingsViewModel.GeneralPane: return generalPane
        case SettingsViewModel.DecisionsPane: return decisionsPane
        case SettingsViewModel.ModesPane: return modesPane
        case SettingsViewModel.DevicesPane: return devicesPane
        case SettingsViewModel.TrafficPane: return trafficPane
        case SettingsViewModel.ModulesPane: return modulesPane
        case SettingsViewModel.DnsPane: return dnsPane
        case SettingsViewModel.UpdatesPane: return updatesPane
        default: return aboutPane
        }
    }
    Component { id: generalPane; GeneralSettingsPane { model: root.model; managedSettings: root.managedSettings } }
    Component { id: decisionsPane; DecisionsSettingsPane { model: root.model } }
    Component { id: modesPane; ModesSettingsPane { model: root.model } }
    Component { id: devicesPane; DeviceSettingsSection { model: root.model } }
    Component { id: trafficPane; TrafficSettingsPane { model: root.model } }
    Component {
        id: modulesPane
        ModulesSettingsPane {
            model: root.model
            catalog: root.catalog
            dataBudgetPanel: root.dataBudgetPanel
            blocklistPanel: root.blocklistPanel
            inspectorPanel: root.inspectorPanel
        }
    }
    Component { id: dnsPane; EncryptedDNSPane { model: root.model } }
    Component { id: updatesPane; UpdatesPane { model: root.model; content: root.updatesPanel } }
    Component { id: aboutPane; AboutPane { model: root.model } }

    // The uninstall question of the General pane, over the whole section.
    ConfirmPanel {
        objectName: "uninstallConfirm"
        anchors.fill: parent
        visible: root.model.confirmingUninstall
        title: root.model.uninstallTitle
        message: root.model.uninstallMessage
        confirmTitle: root.model.uninstallButton
        cancelTitle: root.model.cancelButton
        onConfirmed: root.model.confirmUninstall()
        onCancelled: root.model.cancelUninstall()
    }
}
