import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Rules
import Corvane.Inspector.Ruleeditor

// The Rules tab: the Inspector rules in the order they apply, with their hit counts, and the
// paused queue beside them.
ToneFill {
    id: root
    required property InspectorRulesTabModel model
    // The row being dragged and where it would land, -1 while no drag is under way.
    property int dragFrom: -1
    property int dropAt: -1

    tone: Tone.Background

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: ToneFill {
            implicitWidth: 1
            tone: Tone.Hairline
        }

        ToneFill {
            objectName: "rulesPane"
            SplitView.minimumWidth: 420
            SplitView.preferredWidth: 540
            SplitView.maximumWidth: 680
            tone: Tone.Surface

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 14
                    spacing: 8
                    ToneText {
                        objectName: "rulesHeader"
                        Layout.fillWidth: true
                        text: root.model.texts.header
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        tone: Tone.Primary
                        font.pixelSize: Fonts.subheadline
                        font.weight: Font.Medium
                    }
                    SquareButton {
                        objectName: "newRuleButton"
                        text: root.model.texts.newRule
                        kind: SquareButtonStyle.Primary
                        HoverHandler { id: newHover }
                        ToolTip.text: root.model.texts.newRuleHelp
                        ToolTip.visible: newHover.hovered
                        onClicked: root.model.newRule()
                    }
                }
                ToneText {
                    objectName: "applyError"
                    visible: root.model.applyError.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.bottomMargin: 8
                    text: root.model.applyError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Red
                    font.pixelSize: Fonts.body
                }
                ToneFill {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    tone: Tone.Hairline
                }

                ListView {
                    id: list
                    objectName: "rulesList"
                    visible: root.model.hasRules
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    focus: true
                    model: root.model.rows
                    boundsBehavior: Flickable.StopAtBounds
                    Keys.onDeletePressed: root.model.deleteSelected()
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Backspace) {
                            root.model.deleteSelected()
                            event.accepted = true
                        }
                    }
                    delegate: Rectangle {
                        id: row
                        required property int index
                        required property string ruleId
                        required property var chip
                        required property string title
                        required property string hits
                        required property string matchText
                        required property string action
                        required property bool ruleOn
                        required property int boxFill
                        required property int boxOutline
                        readonly property bool selected: root.model.selection === ruleId
                        objectName: "ruleRow" + index
                        width: list.width
                        implicitHeight: lines.implicitHeight + 16
                        color: rowLook.fill
                        InteractionColors { id: rowLook; look: InteractionColors.Row; selected: row.selected }
                        Accessible.role: Accessible.ListItem
                        Accessible.name: title + ", " + hits + ", " + matchText + ", " + action

                        ToneFill {
                            visible: root.dropAt === row.index && root.dragFrom !== row.index
                            width: parent.width
                            height: 2
                            tone: Tone.Accent
                        }
                        ColumnLayout {
                            id: lines
                            x: 14
                            y: 8
                            width: parent.width - 28
                            spacing: 3
                            opacity: row.ruleOn ? 1 : 0.6
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                InspectorRuleKindChip {
                                    look: row.chip
                                }
                                ToneText {
                                    objectName: "ruleTitle" + row.index
                                    Layout.fillWidth: true
                                    Layout.rightMargin: 8
                                    text: row.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.callout
                                    font.weight: Font.Medium
                                }
                                ToneText {
                                    objectName: "ruleHits" + row.index
                                    text: row.hits
                                    textFormat: Text.PlainText
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.body
                                }
                                Row {
                                    spacing: 4
                                    ToneFill {
                                        objectName: "ruleOn" + row.index
                                        width: 14
                                        height: 14
                                        radius: 3
                                        anchors.verticalCenter: parent.verticalCenter
                                        tone: row.boxFill
                                        border.width: 1
                                        outline: row.boxOutline
                                        Accessible.role: Accessible.CheckBox
                                        Accessible.name: root.model.texts.on
                                        Accessible.checked: row.ruleOn
                                        Rectangle {
                                            visible: row.ruleOn
                                            anchors.centerIn: parent
                                            width: 8
                                            height: 8
                                            radius: 1
                                            color: "white"
                                        }
                                        MouseArea {
                                            anchors.fill: parent
                                            anchors.margins: -4
                                            onClicked: root.model.setRowEnabled(row.index, !row.ruleOn)
                                        }
                                    }
                                    ToneText {
                                        text: root.model.texts.on
                                        textFormat: Text.PlainText
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.body
                                    }
                                }
                            }
                            Text {
                                objectName: "ruleMatch" + row.index
                                Layout.fillWidth: true
                                text: row.matchText
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                color: matchLook.ink
                                InteractionColors { id: matchLook; look: InteractionColors.RuleLine; selected: row.ruleOn }
                                font.pixelSize: Fonts.body
                                font.family: Fonts.monospace
                            }
                            ToneText {
                                objectName: "ruleAction" + row.index
                                Layout.fillWidth: true
                                text: row.action
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.body
                            }
                        }
                        ToneFill {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            tone: Tone.Hairline
                        }
                        MouseArea {
                            anchors.fill: parent
                            z: -1
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            property real pressY: 0
                            onPressed: mouse => {
                                list.forceActiveFocus()
                                root.model.select(row.ruleId)
                                pressY = mouse.y
                                if (mouse.button === Qt.RightButton) rowMenu.popup()
                            }
                            onPositionChanged: mouse => {
                                if (!pressed || Math.abs(mouse.y - pressY) < 6) return
                                root.dragFrom = row.index
                                const at = mapToItem(list.contentItem, mouse.x, mouse.y)
                                let target = list.indexAt(10, at.y)
                                if (target < 0) target = at.y < 0 ? 0 : list.count
                                root.dropAt = target
                            }
                            onReleased: {
                                if (root.dragFrom >= 0 && root.dropAt >= 0 && root.dropAt !== root.dragFrom) {
                                    const destination = root.dropAt > root.dragFrom ? root.dropAt + 1 : root.dropAt
                                    root.model.moveRow(root.dragFrom, destination)
                                }
                                root.dragFrom = -1
                                root.dropAt = -1
                            }
                            onDoubleClicked: root.model.editRow(row.index)
                        }
                        Menu {
                            id: rowMenu
                            objectName: "ruleMenu" + row.index
                            MenuItem {
                                text: root.model.texts.edit
                                onTriggered: root.model.editRow(row.index)
                            }
                            MenuItem {
                                text: root.model.texts.duplicate
                                onTriggered: root.model.duplicateRow(row.index)
                            }
                            MenuSeparator {}
                            MenuItem {
                                text: root.model.texts["delete"]
                                onTriggered: root.model.deleteRow(row.index)
                            }
                        }
                    }
                }
                ToneText {
                    objectName: "rulesFootnote"
                    visible: root.model.hasRules
                    Layout.fillWidth: true
                    Layout.margins: 14
                    text: root.model.texts.footnote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.caption
                }

                Item {
                    objectName: "rulesEmpty"
                    visible: !root.model.hasRules
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Column {
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 48, 380)
                        spacing: 10
                        ToneSymbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: root.model.texts.emptySymbol
                            size: 34
                            tone: Tone.Tertiary
                        }
                        ToneText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.model.texts.emptyTitle
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.headline
                            font.weight: Font.Medium
                        }
                        ToneText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: root.model.texts.emptyDescription
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                        SquareButton {
                            objectName: "emptyNewRuleButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.model.texts.newRule
                            kind: SquareButtonStyle.Normal
                            onClicked: root.model.newRule()
                        }
                    }
                }
            }
        }

        InspectorPausedQueue {
            objectName: "pausedQueue"
            SplitView.minimumWidth: 480
            SplitView.fillWidth: true
            model: root.model.queue
        }
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        onActivated: root.model.newRule()
    }

    // The rule editor sheet, while a rule is being written: made with the editor's model as it
    // opens (a fixed value, not a binding), dropped when the tab's editing ends.
    Popup {
        id: editorDialog
        property Item sheet: null
        objectName: "ruleEditorDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 620
        height: Math.min(620, parent ? parent.height - 40 : 620)
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.NoAutoClose
        background: ToneFill {
            tone: Tone.Surface
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: Item { id: editorSlot }
    }
    Component {
        id: editorSheet
        InspectorRuleEditor {
            objectName: "ruleEditorSheet"
            anchors.fill: parent
        }
    }
    function showEditor() {
        if (editorDialog.sheet !== null) {
            editorDialog.sheet.destroy()
            editorDialog.sheet = null
        }
        if (root.model.editor === null) {
            editorDialog.close()
            return
        }
        editorDialog.sheet = editorSheet.createObject(editorSlot, { model: root.model.editor })
        editorDialog.open()
    }
    Connections {
        target: root.model
        function onEditingChanged() { root.showEditor() }
    }
}
