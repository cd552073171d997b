import QtQuick
import Corvane.Kit

// The row of text tabs in a pane's title row: the selected one in the primary colour over an
// accent bar, the others secondary. A selection that is not among the tabs marks none.
Row {
    id: tabs
    // {tab, title} per tab, in order.
    required property var tabs
    required property int selection
    signal picked(int tab)

    spacing: 14

    Repeater {
        model: tabs.tabs
        delegate: Item {
            id: tab
            required property var modelData
            readonly property bool selected: modelData.tab === tabs.selection
            objectName: "paneTab_" + modelData.tab
            implicitWidth: label.implicitWidth
            implicitHeight: label.implicitHeight
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData.title
            Accessible.selected: tab.selected
            Accessible.onPressAction: tabs.picked(tab.modelData.tab)
            InteractionColors { id: tabLook; look: InteractionColors.Tab; selected: tab.selected }

            Text {
                id: label
                objectName: "paneTabTitle"
                topPadding: 6
                bottomPadding: 6
                text: tab.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                font.weight: tab.selected ? Font.Medium : Font.Normal
                color: tabLook.ink
            }
            Rectangle {
                objectName: "paneTabBar"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                color: tabLook.mark
            }
            MouseArea {
                anchors.fill: parent
                onClicked: tabs.picked(tab.modelData.tab)
            }
        }
    }
}
