import QtQuick
import Corvane.Kit

// The editors' tab strip: one borderless button per {tab, title} of `tabs`, in order; the one
// whose tab is `selection` in the accent colour, medium weight, over a 2-pixel accent bar.
// Picking a tab signals `picked` with its value; the owner writes the selection.
Row {
    id: strip
    required property var tabs
    required property int selection
    signal picked(int tab)

    spacing: 2

    Repeater {
        model: strip.tabs
        delegate: Item {
            id: tabButton
            required property var modelData
            readonly property bool selected: modelData.tab === strip.selection
            objectName: "composerTab_" + modelData.tab
            width: title.implicitWidth + 20
            height: 30
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData.title
            Accessible.selected: selected
            Accessible.onPressAction: strip.picked(modelData.tab)

            Text {
                id: title
                objectName: "composerTabTitle"
                anchors.centerIn: parent
                text: tabButton.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                font.weight: tabButton.selected ? Font.Medium : Font.Normal
                color: tabLook.ink
            }
            InteractionColors { id: tabLook; look: InteractionColors.Tab; selected: tabButton.selected }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                color: tabLook.mark
            }
            MouseArea {
                anchors.fill: parent
                onClicked: strip.picked(tabButton.modelData.tab)
            }
        }
    }
}
