import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections

// The geek table's toolbar: verdict tabs with counts, the protocol menu, pause, the optional
// columns, the inspector switch, the export (glow style only) and the search.
BrandToolbar {
    id: bar
    required property var model

    SectionTabs {
        objectName: "verdictTabs"
        metrics: GlowChromeStyle.Toolbar
        items: bar.model.verdictTabs.map(tab => tab.value)
        selection: bar.model.verdictFilter
        title: value => bar.model.verdictTabs.find(tab => tab.value === value).title
        onPicked: value => bar.model.verdictFilter = value
        ToolTip.text: ConnectionsTexts.t.verdictHelp
    }
    GlowGroupGap {}
    GlowChrome {
        objectName: "protocolMenu"
        tone: Tone.Accent
        isOn: false
        metrics: GlowChromeStyle.Toolbar
        text: bar.model.transportTitle
        symbol: "chevron.down"
        MouseArea { anchors.fill: parent; onClicked: protocolMenu.popup() }
        Menu {
            id: protocolMenu
            title: ConnectionsTexts.t.protocolTitle
            Repeater {
                model: bar.model.transportOptions
                MenuItem {
                    required property var modelData
                    text: modelData.title
                    checkable: true
                    checked: bar.model.transportFilter === modelData.value
                    onTriggered: bar.model.transportFilter = modelData.value
                }
            }
        }
    }
    GlowDivider {}
    GlowButton {
        objectName: "pauseButton"
        tone: Tone.Accent
        isOn: bar.model.paused
        metrics: GlowChromeStyle.Toolbar
        symbol: bar.model.pauseSymbol
        Accessible.name: bar.model.pauseTitle
        ToolTip.text: bar.model.pauseHelp
        onClicked: bar.model.togglePause()
    }
    GlowChrome {
        objectName: "columnsMenu"
        tone: Tone.Accent
        isOn: false
        metrics: GlowChromeStyle.Toolbar
        symbol: "tablecells"
        Accessible.name: ConnectionsTexts.t.columnsTitle
        MouseArea { anchors.fill: parent; onClicked: columnsMenu.popup() }
        Menu {
            id: columnsMenu
            MenuItem { text: ConnectionsTexts.t.optionalColumns; enabled: false }
            Repeater {
                model: bar.model.optionalColumns
                MenuItem {
                    required property var modelData
                    text: modelData.title
                    checkable: true
                    checked: modelData.shown
                    onTriggered: bar.model.setColumnShown(modelData.id, !modelData.shown)
                }
            }
        }
    }
    GlowButton {
        objectName: "inspectorButton"
        tone: Tone.Accent
        isOn: bar.model.showInspector
        metrics: GlowChromeStyle.Toolbar
        symbol: "sidebar.trailing"
        Accessible.name: ConnectionsTexts.t.inspectorTitle
        onClicked: bar.model.toggleInspector()
    }
    GlowButton {
        objectName: "exportButton"
        visible: bar.model.glow
        enabled: bar.model.exportEnabled
        opacity: enabled ? 1 : 0.4
        tone: Tone.Accent
        isOn: false
        metrics: GlowChromeStyle.Toolbar
        symbol: "square.and.arrow.up"
        Accessible.name: ConnectionsTexts.t.exportTitle
        onClicked: bar.model.exportShown()
    }
    GlowDivider {}
    ToolbarSearchField {
        objectName: "searchField"
        text: bar.model.search
        prompt: ConnectionsTexts.t.geekSearchPrompt
        fieldWidth: 230
        onEdited: value => bar.model.search = value
    }
}
