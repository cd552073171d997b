import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Modules pane: how many modules are on, then the module catalogue in a framed box.
ColumnLayout {
    id: root
    required property SettingsViewModel model
    property ModulesCatalogModel catalog: null
    property Component dataBudgetPanel: null
    property Component blocklistPanel: null
    property Component inspectorPanel: null

    objectName: "modulesSettingsPane"
    spacing: 16

    RowLayout {
        spacing: 8
        PaneTitle {
            Layout.fillWidth: false
            title: root.model.paneTitle
        }
        ToneText {
            objectName: "modulesCounter"
            Layout.alignment: Qt.AlignBaseline
            text: root.model.modulesCounter
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 7
        ManagedLock {
            Layout.fillWidth: true
            locked: root.model.settingsLocked
            caption: root.model.managedCaption
            HairlineBox {
                width: parent.width
                height: 600
                implicitHeight: 600
                padding: 0
                fill: false
                raised: false
                Loader {
                    width: parent.width
                    height: 600
                    active: root.catalog !== null
                    sourceComponent: ModulesCatalog {
                        model: root.catalog
                        dataBudgetPanel: root.dataBudgetPanel
                        blocklistPanel: root.blocklistPanel
                        inspectorPanel: root.inspectorPanel
                        terminalPanel: terminalComponent
                        showsTitle: false
                    }
                }
            }
        }
        ToneText {
            Layout.fillWidth: true
            text: root.model.modulesNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.body
        }
    }
    Component {
        id: terminalComponent
        TerminalMonitorPanel { model: root.model.terminalMonitor }
    }
}
