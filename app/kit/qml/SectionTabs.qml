import QtQuick
import Corvane.Kit

// Adjoining tabs that switch between `items` (distinct values): each a steel glow button, on when
// its item equals `selection`, with a glow divider between neighbours. `title` gives a tab's text
// for its item (and `symbol` its symbol, none by default). A click writes the item into
// `selection`, again when it is already on, and signals `picked`.
Row {
    id: tabs
    required property var items
    required property var selection
    property int metrics: GlowChromeStyle.Tab
    property var title: item => String(item)
    property var symbol: item => ""
    signal picked(var item)

    spacing: 0
    Accessible.role: Accessible.PageTabList

    Repeater {
        model: tabs.items
        delegate: Row {
            id: slot
            required property var modelData
            required property int index
            spacing: 0
            GlowDivider {
                objectName: "tabDivider" + slot.index
                anchors.verticalCenter: parent.verticalCenter
                visible: slot.index > 0
            }
            GlowButton {
                objectName: "tab" + slot.index
                tone: Tone.Accent
                isOn: slot.modelData === tabs.selection
                metrics: tabs.metrics
                text: tabs.title(slot.modelData)
                symbol: tabs.symbol(slot.modelData)
                Accessible.role: Accessible.PageTab
                Accessible.selected: isOn
                onClicked: {
                    tabs.selection = slot.modelData
                    tabs.picked(slot.modelData)
                }
            }
        }
    }
}
