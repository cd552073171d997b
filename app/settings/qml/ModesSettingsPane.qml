import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules
import Corvane.Rules

// The Travel and Lock pane: a switch for each restriction, then what gets through in the normal
// state and under each, the column in force highlighted.
ColumnLayout {
    id: root
    required property SettingsViewModel model

    objectName: "modesSettingsPane"
    spacing: 16

    PaneTitle { title: root.model.paneTitle }
    SettingsGroup {
        title: ""
        footer: root.model.modesFooter
        Repeater {
            model: root.model.modeRows
            delegate: SettingsRow {
                id: modeRow
                required property var modelData
                readonly property RestrictionControlModel control: modelData.isLock ? root.model.lockControl
                                                                                    : root.model.travelControl
                objectName: "modeRow_" + modelData.name
                label: ""
                help: modelData.help
                RestrictionControl {
                    objectName: "restrictionControl"
                    model: modeRow.control
                    asSwitch: true
                    hidesLabel: true
                    anchors.verticalCenter: parent.verticalCenter
                }
                RowLayout {
                    parent: modeRow
                    x: 12
                    y: 10
                    spacing: 7
                    SymbolImage {
                        name: modeRow.modelData.symbol
                        size: 13
                        color: Colors.toneColors[modeRow.modelData.tone]
                    }
                    Text {
                        text: modeRow.modelData.name
                        textFormat: Text.PlainText
                        color: Colors.text
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                    KeyCap { text: modeRow.control.shortcut }
                }
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        CapLabel { text: root.model.modesCaption }
        HairlineBox {
            objectName: "modesTable"
            Layout.fillWidth: true
            padding: 0
            fill: false
            raised: false
            GridLayout {
                width: parent.width
                columns: 4
                rowSpacing: 0
                columnSpacing: 0
                // The header: an empty cell, then the three columns.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 1
                }
                Repeater {
                    model: root.model.modesHeader
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "modesHeader" + index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        implicitHeight: headerText.implicitHeight + 16
                        color: root.model.activeColumn === index ? Colors.brandRaisedSurface : "transparent"
                        Text {
                            id: headerText
                            x: 10
                            y: 8
                            width: parent.width - 20
                            text: parent.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: parent.modelData.tone >= 0 ? Colors.toneColors[parent.modelData.tone] : Colors.text
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                    }
                }
                Repeater {
                    model: root.model.modesTable.length * 4
                    delegate: Rectangle {
                        id: cell
                        required property int index
                        readonly property var tableRow: root.model.modesTable[Math.floor(index / 4)]
                        readonly property int column: index % 4
                        readonly property var content: column === 0 ? ({ "value": tableRow.label, "note": "", "tone": -1 })
                                                                    : tableRow.cells[column - 1]
                        objectName: "modesCell" + Math.floor(index / 4) + "_" + column
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        implicitHeight: cellText.implicitHeight + 16
                        color: column > 0 && root.model.activeColumn === column - 1 ? Colors.brandRaisedSurface
                                                                                    : "transparent"
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Colors.brandHairline
                        }
                        Column {
                            id: cellText
                            x: 10
                            y: 8
                            width: parent.width - 20
                            spacing: 1
                            Text {
                                objectName: "cellValue"
                                width: parent.width
                                text: cell.content.value
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: cell.content.tone >= 0 ? Colors.toneColors[cell.content.tone] : Colors.text
                                font.pixelSize: Fonts.body
                                font.weight: cell.column === 0 ? Font.Medium : Font.Normal
                            }
                            Text {
                                visible: cell.content.note.length > 0
                                width: parent.width
                                text: cell.content.note
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Colors.tertiaryText
                                font.pixelSize: Fonts.caption
                            }
                        }
                    }
                }
            }
        }
    }
}
