import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// One row of the geek rules table. A click selects it (Ctrl adds or takes away), a double-click
// opens the editor, the right button opens the row's menu.
Rectangle {
    id: row
    required property Item table
    required property string key
    required property bool ruleEnabled
    required property int action
    required property string appName
    required property string appDetail
    required property string hostText
    required property bool hostIsAny
    required property string hostKind
    required property string portText
    required property bool portIsAny
    required property string protoText
    required property bool protoIsAny
    required property string expiryText
    required property int expiryTone
    required property bool pipsHost
    required property bool pipsPort
    required property bool pipsTransport
    required property var hits
    required property string hitsHelp
    required property string hitsLabel
    required property bool dimmed
    required property bool selected
    required property int hostTone
    required property int portTone
    required property int protoTone
    required property int hitsTone
    required property int index
    readonly property real faded: dimmed ? 0.5 : 1
    readonly property var geek: table.model

    objectName: "ruleRow" + index
    implicitHeight: 40
    color: rowLook.fill
    InteractionColors { id: rowLook; look: InteractionColors.Row; selected: row.selected; odd: row.index % 2 === 1 }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                menu.content = row.geek.menuFor(row.key)
                menu.popup()
                return
            }
            row.geek.select(row.key, (mouse.modifiers & Qt.ControlModifier) !== 0)
        }
        onDoubleClicked: row.geek.openEditor(row.key)
    }

    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Item {
            width: row.table.columnWidth(0)
            height: 20
            OnOffSwitch {
                objectName: "enabledSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: row.ruleEnabled
                label: RulesTexts.t.enabled
                onToggled: on => row.geek.setEnabled(row.key, on)
            }
        }
        Item {
            width: row.table.columnWidth(1)
            height: 20
            opacity: row.faded
            VerdictChip {
                anchors.verticalCenter: parent.verticalCenter
                verdict: row.action
            }
        }
        Item {
            width: row.table.columnWidth(2)
            height: 20
            opacity: row.faded
            VerdictChipSwitch {
                objectName: "actionSwitch"
                anchors.verticalCenter: parent.verticalCenter
                verdict: row.action
                onChanged: verdict => row.geek.setAction(row.key, verdict)
            }
        }
        Column {
            width: row.table.columnWidth(3)
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.faded
            ToneText {
                width: parent.width
                text: row.appName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                tone: Tone.Primary
                font.pixelSize: Fonts.body
            }
            ToneText {
                width: parent.width
                text: row.appDetail
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                tone: Tone.Tertiary
                font.pixelSize: Fonts.footnote
                font.family: Fonts.monospace
            }
        }
        Row {
            width: row.table.columnWidth(4)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            opacity: row.faded
            ToneText {
                id: hostLabel
                width: Math.min(implicitWidth, parent.width - kindLabel.implicitWidth - 6)
                text: row.hostText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                tone: row.hostTone
                font.pixelSize: Fonts.caption
                font.family: Fonts.monospace
            }
            ToneText {
                id: kindLabel
                anchors.baseline: hostLabel.baseline
                visible: !row.hostIsAny
                text: row.hostKind
                textFormat: Text.PlainText
                tone: Tone.Tertiary
                font.pixelSize: Fonts.footnote
            }
        }
        ToneText {
            width: row.table.columnWidth(5)
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.faded
            horizontalAlignment: Text.AlignRight
            text: row.portText
            textFormat: Text.PlainText
            tone: row.portTone
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
        }
        ToneText {
            width: row.table.columnWidth(6)
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.faded
            text: row.protoText
            textFormat: Text.PlainText
            tone: row.protoTone
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
        }
        ToneText {
            objectName: "expiryLabel"
            width: row.table.columnWidth(7)
            anchors.verticalCenter: parent.verticalCenter
            opacity: row.ruleEnabled ? 1 : 0.5
            text: row.expiryText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            tone: row.expiryTone
            font.pixelSize: Fonts.caption
        }
        Item {
            width: row.table.columnWidth(8)
            height: 20
            opacity: row.faded
            SpecificityPipsView {
                anchors.verticalCenter: parent.verticalCenter
                host: row.pipsHost
                port: row.pipsPort
                transport: row.pipsTransport
                showsScore: true
            }
        }
        ToneText {
            objectName: "hitsCell"
            width: row.table.columnWidth(9)
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: row.hits
            textFormat: Text.PlainText
            tone: row.hitsTone
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
            Accessible.name: row.hitsLabel
            ToolTip.visible: hitsHover.hovered
            ToolTip.text: row.hitsHelp
            ToolTip.delay: 600
            HoverHandler {
                id: hitsHover
            }
        }
        Item {
            width: row.table.columnWidth(10)
            height: 20
            ToneSymbol {
                objectName: "deleteRuleButton"
                anchors.centerIn: parent
                name: "trash"
                size: 13
                tone: Tone.Secondary
                Accessible.role: Accessible.Button
                Accessible.name: RulesTexts.t.deleteRuleLabel
                ToolTip.visible: trashArea.containsMouse
                ToolTip.text: RulesTexts.t.deleteThisRule
                ToolTip.delay: 600
            }
            MouseArea {
                id: trashArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: row.geek.deleteRules([row.key])
            }
        }
    }

    Menu {
        id: menu
        property var content: ({ single: false, toggleTitle: "", deleteTitle: "", keys: [] })
        MenuItem {
            visible: menu.content.single
            height: visible ? implicitHeight : 0
            text: RulesTexts.t.editRuleItem
            onTriggered: row.geek.openEditor(row.key)
        }
        MenuItem {
            visible: menu.content.single
            height: visible ? implicitHeight : 0
            text: menu.content.toggleTitle
            onTriggered: row.geek.setEnabled(row.key, !row.ruleEnabled)
        }
        MenuItem {
            visible: menu.content.single
            height: visible ? implicitHeight : 0
            text: RulesTexts.t.duplicate
            onTriggered: row.geek.duplicate(row.key)
        }
        MenuSeparator {
            visible: menu.content.single
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: menu.content.deleteTitle
            onTriggered: row.geek.deleteRules(menu.content.keys)
        }
    }
}
