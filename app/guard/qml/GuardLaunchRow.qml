import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// One launch of the timeline: its time, the program's icon, name, signature and path, who started
// it, why it was blocked (or let through by a rule or despite a warning), whether it ran, and the
// rule menu. A blocked launch has a red bar on its leading edge.
ToneFill {
    id: row
    required property var sectionModel
    required property var launch

    objectName: "guardLaunch-" + launch.name
    implicitHeight: line.implicitHeight + 20
    tone: Tone.Background
    Accessible.role: Accessible.ListItem
    Accessible.name: row.launch.accessibleName

    ToneFill {
        visible: row.launch.blockedBar
        width: 3
        height: parent.height
        tone: Tone.Red
    }
    RowLayout {
        id: line
        x: 20
        y: 10
        width: parent.width - 40
        spacing: 12
        ToneText {
            Layout.preferredWidth: 84
            Layout.alignment: Qt.AlignTop
            text: row.launch.timeText
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
        AppIconView {
            Layout.alignment: Qt.AlignTop
            path: row.launch.iconPath
            size: 26
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3
            RowLayout {
                spacing: 8
                ToneText {
                    Layout.maximumWidth: line.width * 0.4
                    text: row.launch.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: Tone.Primary
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                }
                OutlineTag {
                    title: row.launch.categoryTag.title
                    tone: row.launch.categoryTag.tint
                    quiet: row.launch.categoryTag.quiet
                }
                OutlineTag {
                    visible: row.launch.downloaded
                    title: row.launch.downloadedTitle
                    tone: Tone.Amber
                }
            }
            ToneTextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: row.launch.path
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                clip: true
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
                font.family: Fonts.monospace
            }
            RowLayout {
                spacing: 10
                ToneText {
                    visible: text.length > 0
                    text: row.launch.launchedBy
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                }
                ToneText {
                    text: row.launch.pidText
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
                ToneText {
                    visible: text.length > 0
                    text: row.launch.teamText
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
                ToneText {
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: row.launch.argumentsText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
            }
            ToneText {
                objectName: "guardLaunchReason"
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.launch.reason
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: row.launch.reasonTone
                font.pixelSize: Fonts.callout
            }
        }
        Item {
            Layout.preferredWidth: 70
            Layout.alignment: Qt.AlignTop
            implicitHeight: decision.implicitHeight
            OutlineTag {
                id: decision
                title: row.launch.decision
                tone: row.launch.decisionTone
            }
        }
        Item {
            Layout.preferredWidth: 76
            Layout.alignment: Qt.AlignTop
            implicitHeight: Math.max(1, menu.implicitHeight)
            GuardRuleMenu {
                id: menu
                anchors.right: parent.right
                visible: row.launch.hasMenu
                model: row.sectionModel
                menuPath: row.launch.menuPath
                items: row.launch.menuItems
            }
        }
    }
    Hairline {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
