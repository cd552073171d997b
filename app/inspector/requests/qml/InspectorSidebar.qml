import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Apps
import Corvane.Inspector.Requests

// The workspace's first column: "All traffic" and every captured program, the busiest hosts and
// the raw-capture ports, each with its count; choosing one sets the scope.
ToneFill {
    id: root
    required property RequestsWorkspaceModel model

    objectName: "inspectorSidebar"
    tone: Tone.Surface

    ListView {
        id: list
        objectName: "sidebarList"
        anchors.fill: parent
        anchors.topMargin: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.model.sidebar
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: entry
            required property string key
            required property bool header
            required property string title
            required property string countText
            required property string iconPath
            required property string symbol
            required property bool mono
            readonly property bool isHeader: entry.header
            readonly property bool selected: !entry.isHeader && entry.key === root.model.scopeKey

            objectName: "sidebarRow:" + entry.key
            width: list.width
            height: entry.isHeader ? 28 : 26

            ToneText {
                visible: entry.isHeader
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                text: entry.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                font.weight: Font.DemiBold
                tone: Tone.Secondary
            }
            Rectangle {
                visible: !entry.isHeader
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                radius: 4
                color: entryLook.fill
                InteractionColors { id: entryLook; look: InteractionColors.Row; selected: entry.selected }
                Item {
                    id: iconBox
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: entry.symbol.length > 0 || entry.iconPath.length > 0 ? 16 : 0
                    height: 16
                    ToneSymbol {
                        visible: entry.symbol.length > 0
                        anchors.centerIn: parent
                        name: entry.symbol
                        size: 13
                        tone: Tone.Secondary
                    }
                    AppIconView {
                        visible: entry.symbol.length === 0 && entry.iconPath.length > 0
                        anchors.centerIn: parent
                        path: entry.iconPath
                        size: 16
                    }
                }
                ToneText {
                    objectName: "sidebarTitle"
                    anchors.left: iconBox.right
                    anchors.leftMargin: iconBox.width > 0 ? 7 : 0
                    anchors.right: count.left
                    anchors.rightMargin: 7
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.title
                    textFormat: Text.PlainText
                    elide: entry.mono ? Text.ElideMiddle : Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: entry.mono ? Fonts.body : Fonts.callout
                    font.family: Fonts.family(entry.mono)
                    tone: Tone.Primary
                }
                ToneText {
                    id: count
                    objectName: "sidebarCount"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.countText
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.selectScope(entry.key)
                }
            }
        }
    }
}
