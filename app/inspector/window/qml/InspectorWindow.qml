import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Rules
import Corvane.Inspector.Requests
import Corvane.Inspector.Streams
import Corvane.Inspector.Window

// The Inspector window: a toolbar row with the tab picker (and the Requests or Composer controls
// while that tab is shown), the paused banner over every tab but Rules while messages are held,
// then the chosen tab. A tab's view is made when it is chosen and dropped when another is.
ApplicationWindow {
    id: window
    required property var model

    objectName: "inspectorWindow"
    title: window.model.windowTitle
    width: window.model.defaultWidth
    height: window.model.defaultHeight
    minimumWidth: window.model.minimumWidth
    minimumHeight: window.model.minimumHeight
    color: backgroundInk.color

    Shortcut {
        objectName: "openInspectorShortcut"
        sequence: window.model.openShortcut
        context: Qt.WindowShortcut
        onActivated: window.model.open()
    }

    header: ToneFill {
        objectName: "inspectorToolbar"
        implicitHeight: 44
        tone: Tone.Surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12
            FlatSegmented {
                objectName: "inspectorTabPicker"
                label: window.model.tabPickerTitle
                options: window.model.tabs.map(tab => ({ value: tab.value, title: tab.title, tone: Tone.Accent }))
                selection: window.model.selectedTab
                onPicked: value => window.model.selectTabNamed(value)
            }
            Item { Layout.fillWidth: true }
            Loader {
                objectName: "requestsToolbarSlot"
                active: window.model.tabView === InspectorWindowModel.RequestsView
                visible: active
                sourceComponent: RequestsToolbar { model: window.model.requestsTab }
            }
            ComposerToolbar {
                visible: window.model.tabView === InspectorWindowModel.ComposerView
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
        id: banner
        objectName: "pausedBannerSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        active: window.model.showsPausedBanner && window.model.pausedBanner !== null
        visible: active
        height: active && item ? item.implicitHeight : 0
        sourceComponent: InspectorPausedBanner { model: window.model.pausedBanner }
    }

    Loader {
        id: content
        objectName: "inspectorTabContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        sourceComponent: {
            switch (window.model.tabView) {
            case InspectorWindowModel.ComposerView: return composerTab
            case InspectorWindowModel.FlowsView: return flowsTab
            case InspectorWindowModel.AgentsView: return agentsTab
            case InspectorWindowModel.RequestsView: return requestsTab
            case InspectorWindowModel.StreamsView: return streamsTab
            case InspectorWindowModel.RulesView: return rulesTab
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
        id: requestsTab
        RequestsWorkspace {
            model: window.model.requestsTab
            showsToolbar: false
        }
    }
    Component {
        id: streamsTab
        StreamsTab { model: window.model.streamsTab }
    }
    Component {
        id: rulesTab
        InspectorRulesTab { model: window.model.rulesTab }
    }
    Component {
        id: agentsTab
        InspectorAgentsTab { model: window.model.agentsTab }
    }

    ToneColor { id: backgroundInk; tone: Tone.Background }
}
