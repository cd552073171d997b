import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections
import Corvane.Apps

// One program of the simple list: its counts, last hour and age; expanded, its servers with a block
// or allow each, the whole-program decision and a link to the Apps section.
ColumnLayout {
    id: row
    required property var list
    required property string appId
    required property string name
    required property string path
    required property string subtitle
    required property string blockedText
    required property string age
    required property bool expanded
    required property string accessibleName
    required property var servers
    required property string moreServers
    required property int wholeAppVerdict
    required property string wholeAppLabel
    required property var spark
    readonly property bool reduceMotion: Appearance.reduceMotion
    spacing: 0

    Rectangle {
        objectName: "appHeader_" + row.appId
        Layout.fillWidth: true
        implicitHeight: 48
        color: headerLook.fill
        InteractionColors { id: headerLook; look: InteractionColors.Open; selected: row.expanded }
        Accessible.role: Accessible.Button
        Accessible.name: row.accessibleName
        Accessible.description: row.expanded ? ConnectionsTexts.t.hideHint : ConnectionsTexts.t.showHint
        MouseArea { anchors.fill: parent; onClicked: row.list.setExpanded(row.appId, !row.expanded) }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12
            ToneSymbol {
                Layout.preferredWidth: 14
                name: "chevron.right"
                size: 12
                tone: Tone.Tertiary
                rotation: row.expanded ? 90 : 0
                Behavior on rotation { enabled: !row.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
            }
            AppIconView { path: row.path; size: 28 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                ToneText { text: row.name; textFormat: Text.PlainText; font.pixelSize: Fonts.callout; font.weight: Font.Medium; tone: Tone.Primary; elide: Text.ElideRight; Layout.fillWidth: true }
                ToneText { text: row.subtitle; font.pixelSize: Fonts.body; tone: Tone.Secondary; elide: Text.ElideRight; Layout.fillWidth: true }
            }
            Sparkline { Layout.preferredWidth: 64; Layout.preferredHeight: 18; buckets: row.spark; ToolTip.text: ConnectionsTexts.t.sparkHelp }
            Item {
                Layout.preferredWidth: 92
                implicitHeight: chip.implicitHeight
                VerdictChip { id: chip; anchors.right: parent.right; visible: row.blockedText.length > 0; verdict: 1; title: row.blockedText }
            }
            ToneText { Layout.preferredWidth: 72; horizontalAlignment: Text.AlignRight; text: row.age; font.pixelSize: Fonts.body; tone: Tone.Tertiary }
        }
    }

    ToneFill {
        objectName: "servers_" + row.appId
        visible: row.expanded
        Layout.fillWidth: true
        implicitHeight: servers.implicitHeight + 8
        tone: Tone.Well
        opacity: row.expanded ? 1 : 0
        Behavior on opacity { enabled: !row.reduceMotion; NumberAnimation { duration: 180 } }
        ColumnLayout {
            id: servers
            x: 70
            y: 2
            width: parent.width - 84
            spacing: 0
            Column {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                id: serverRows
                Layout.fillWidth: true
                // A Column: a Repeater straight in a layout can crash Qt 6.4.
                visible: serverRowsItems.count > 0
                spacing: 0
                Repeater {
                    id: serverRowsItems
                    model: row.servers
                    ColumnLayout {
                        required property var modelData
                        width: serverRows.width > 0 ? serverRows.width : implicitWidth
                        spacing: 0
                        Hairline { Layout.fillWidth: true }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            Layout.bottomMargin: 6
                            spacing: 12
                            VerdictSquare { verdict: modelData.verdict; size: 8 }
                            ToneText { Layout.fillWidth: true; text: modelData.host; textFormat: Text.PlainText; font.family: Fonts.monospace; font.pixelSize: Fonts.body; elide: Text.ElideMiddle; tone: Tone.Primary }
                            ToneText { Layout.preferredWidth: 60; text: modelData.verdictWord; font.pixelSize: Fonts.body; tone: Tone.Secondary }
                            ToneText { Layout.preferredWidth: 44; horizontalAlignment: Text.AlignRight; text: modelData.count; font.pixelSize: Fonts.body; tone: Tone.Primary }
                            ToneText { Layout.preferredWidth: 82; horizontalAlignment: Text.AlignRight; text: modelData.age; font.pixelSize: Fonts.body; tone: Tone.Tertiary }
                            Item {
                                Layout.preferredWidth: 56
                                implicitHeight: 22
                                Button {
                                    id: serverButton
                                    objectName: "server_" + modelData.host
                                    anchors.right: parent.right
                                    width: 56
                                    height: 22
                                    padding: 2
                                    text: modelData.actionTitle
                                    font.pixelSize: Fonts.caption
                                    Accessible.name: modelData.actionAccessibleName
                                    ToolTip.text: modelData.actionHelp
                                    onClicked: row.list.decideServer(row.appId, modelData.host)
                                }
                            }
                        }
                    }
                }
            }
            ColumnLayout {
                visible: row.moreServers.length > 0
                Layout.fillWidth: true
                spacing: 0
                Hairline { Layout.fillWidth: true }
                ToneText { Layout.topMargin: 6; Layout.bottomMargin: 6; text: row.moreServers; font.pixelSize: Fonts.body; tone: Tone.Tertiary }
            }
            RowLayout {
                Layout.topMargin: 8
                Layout.bottomMargin: 6
                spacing: 10
                ToneText { text: ConnectionsTexts.t.wholeApp; font.pixelSize: Fonts.body; tone: Tone.Secondary }
                VerdictSegments {
                    objectName: "wholeApp_" + row.appId
                    label: row.wholeAppLabel
                    selection: row.wholeAppVerdict
                    order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny]
                    simpleWords: true
                    onPicked: verdict => row.list.setWholeAppVerdict(row.appId, verdict === VerdictStyle.Ask ? -1 : verdict)
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                ToneText {
                    objectName: "openInApps_" + row.appId
                    text: ConnectionsTexts.t.openInApps
                    font.pixelSize: Fonts.body
                    tone: Tone.Accent
                    MouseArea { anchors.fill: parent; onClicked: row.list.openInApps(row.appId) }
                }
            }
        }
    }
}
