import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// One server of the app detail: its verdict, host, ports (geek mode), count and a bar on the
// detail's common scale, with a menu that allows, blocks or removes the rule for that host.
ColumnLayout {
    id: root
    required property var row
    required property var detail
    objectName: "serverRow_" + row.host
    spacing: 5
    Accessible.role: Accessible.Grouping
    Accessible.name: row.host

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 9
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        spacing: 9
        VerdictSquare { objectName: "serverVerdict_" + root.row.host; verdict: root.row.verdict; size: 8 }
        ToneText {
            Layout.fillWidth: true
            text: root.row.host
            textFormat: Text.PlainText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.callout
            elide: Text.ElideMiddle
            tone: Tone.Primary
        }
        ToneText {
            objectName: "serverPorts_" + root.row.host
            visible: root.row.portsText.length > 0
            text: root.row.portsText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.caption
            tone: Tone.Tertiary
        }
        ToneText {
            objectName: "serverCount_" + root.row.host
            Layout.preferredWidth: 40
            horizontalAlignment: Text.AlignRight
            text: root.row.countText
            font.pixelSize: Fonts.callout
            tone: Tone.Primary
        }
        Item {
            id: menuButton
            objectName: "serverMenu_" + root.row.host
            implicitWidth: 22
            implicitHeight: 16
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: root.row.menuAccessibleName
            ToolTip.text: root.row.menuHelp
            ToolTip.visible: menuHover.hovered
            HoverHandler { id: menuHover }
            Row {
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: 3
                    ToneFill { width: 3; height: 3; radius: 1.5; tone: Tone.Secondary }
                }
            }
            // Made on each opening, so its items follow the rules at that moment: the remove item
            // only while a rule covers the host.
            MouseArea { anchors.fill: parent; onClicked: menuComponent.createObject(menuButton).popup() }
            Component {
                id: menuComponent
                Menu {
                    id: menu
                    onClosed: menu.destroy()
                    Component.onCompleted: {
                        if (!root.row.showsRemove) {
                            menu.takeItem(3).destroy()
                            menu.takeItem(2).destroy()
                        }
                    }
                    MenuItem {
                        objectName: "allowHost_" + root.row.host
                        text: root.row.allowTitle
                        enabled: root.row.allowEnabled
                        onTriggered: root.detail.setHostVerdict(root.row.host, VerdictStyle.Allow)
                    }
                    MenuItem {
                        objectName: "denyHost_" + root.row.host
                        text: root.row.denyTitle
                        enabled: root.row.denyEnabled
                        onTriggered: root.detail.setHostVerdict(root.row.host, VerdictStyle.Deny)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "removeHost_" + root.row.host
                        text: root.row.removeTitle
                        onTriggered: root.detail.setHostVerdict(root.row.host, -1)
                    }
                }
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.leftMargin: 14 + 17
        Layout.rightMargin: 14
        Layout.bottomMargin: 9
        implicitHeight: 4
        Accessible.ignored: true
        ToneFill { anchors.fill: parent; radius: 2; tone: Tone.Well }
        ToneFill {
            objectName: "serverBar_" + root.row.host
            height: parent.height
            width: root.detail.barWidth(root.row.share, parent.width)
            radius: 2
            tone: root.row.barTone
        }
    }
}
