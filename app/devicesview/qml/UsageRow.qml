import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// One program's use of a device: its icon, its title with the attribution mark (a tag when
// dense), since when it runs, the technical lines when dense, and its force quit.
Item {
    id: row
    required property var card
    required property string key
    required property string iconPath
    required property bool showsIcon
    required property int iconSize
    required property string title
    required property bool markVisible
    required property string markSymbol
    required property int markTone
    required property string markHelp
    required property string markAccessible
    required property bool tagVisible
    required property string tagSymbol
    required property string tagLabel
    required property int tagTone
    required property string tagHelp
    required property string tagAccessible
    required property string elapsed
    required property bool dense
    required property string processLine
    required property string pathLine
    required property bool hasPath
    required property string deviceLine
    required property bool quitEnabled
    required property string quitTooltip
    required property string quitTitle

    objectName: "usageRow-" + key

    component TechnicalLine: ToneText {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        maximumLineCount: 1
        // Paths and device ids keep both their ends.
        elide: Text.ElideMiddle
        font.pixelSize: Fonts.caption
        font.family: Fonts.monospace
    }
    implicitHeight: layout.implicitHeight + 20

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12
        UsageAppIcon {
            Layout.alignment: Qt.AlignTop
            path: row.iconPath
            known: row.showsIcon
            size: row.iconSize
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                ToneText {
                    objectName: "usageTitle"
                    Layout.fillWidth: false
                    Layout.maximumWidth: layout.width - 200
                    text: row.title
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    tone: Tone.Primary
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                }
                ToneSymbol {
                    objectName: "usageMark"
                    visible: row.markVisible
                    name: row.markSymbol
                    size: 12
                    tone: row.markTone
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.markAccessible
                    HoverHandler { id: markHover }
                    ToolTip.visible: markHover.hovered
                    ToolTip.text: row.markHelp
                }
                ConfidenceTag {
                    objectName: "usageTag"
                    visible: row.tagVisible
                    symbol: row.tagSymbol
                    label: row.tagLabel
                    tone: row.tagTone
                    help: row.tagHelp
                    accessibleName: row.tagAccessible
                }
                Item { Layout.fillWidth: true }
            }
            ToneText {
                objectName: "usageElapsed"
                text: row.elapsed
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            TechnicalLine {
                objectName: "usageProcessLine"
                visible: row.dense
                text: row.processLine
                tone: Tone.Secondary
            }
            TechnicalLine {
                objectName: "usagePathLine"
                visible: row.dense && row.hasPath
                text: row.pathLine
                tone: Tone.Tertiary
            }
            TechnicalLine {
                objectName: "usageDeviceLine"
                visible: row.dense
                text: row.deviceLine
                tone: Tone.Tertiary
            }
        }
        ForceQuitButton {
            objectName: "forceQuit-" + row.key
            Layout.alignment: Qt.AlignTop
            Layout.leftMargin: 8
            enabled: row.quitEnabled
            title: row.quitTitle
            tooltip: row.quitTooltip
            onClicked: row.card.askForceQuit(row.key)
        }
    }
}
