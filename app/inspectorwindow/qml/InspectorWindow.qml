import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The Inspector window: a toolbar row with the tab picker (and the Composer's controls while its
// tab is shown), then the chosen tab. A tab's view is made when it is chosen and dropped when
// another is.
ApplicationWindow {
    id: window
    required property var model

    objectName: "inspectorWindow"
    title: window.model.windowTitle
    width: window.model.defaultWidth
    height: window.model.defaultHeight
    minimumWidth: window.model.minimumWidth
    minimumHeight: window.model.minimumHeight
    color: Colors.brandBackground

    Shortcut {
        objectName: "openInspectorShortcut"
        sequence: window.model.openShortcut
        context: Qt.WindowShortcut
        onActivated: window.model.open()
    }

    header: Rectangle {
        objectName: "inspectorToolbar"
        implicitHeight: 44
        color: Colors.brandSurface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12
            FlatSegmented {
                objectName: "inspectorTabPicker"
                label: window.model.tabPickerTitle
                options: window.model.tabs.map(tab => ({ value: tab.value, title: tab.title, tint: Colors.brandAccent }))
                selection: window.model.selectedTab
                onPicked: value => window.model.selectTabNamed(value)
            }
            Item { Layout.fillWidth: true }
            ComposerToolbar {
                visible: window.model.selectedTab === "composer"
                model: window.model.composerTab
            }
        }
        Hairline {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    Loader {
        id: content
        objectName: "inspectorTabContent"
        anchors.fill: parent
        sourceComponent: {
            switch (window.model.selectedTab) {
            case "composer": return composerTab
            case "flows": return flowsTab
            case "agents": return agentsTab
            default: return placeholderTab
            }
        }
    }

    Component {
        id: placeholderTab
        InspectorTabPlaceholder {
            title: window.model.selectedTabTitle
            line: window.model.pendingLine
        }
    }
    Component {
        id: composerTab
        InspectorComposerTab { model: window.model.composerTab }
    }
    Component {
        id: flowsTab
        InspectorFlowsTab { model: window.model.flowsTab }
    }
    Component {
        id: agentsTab
        InspectorAgentsTab { model: window.model.agentsTab }
    }
}
