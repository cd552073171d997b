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
                    ToneSymbol {
                        name: modeRow.modelData.symbol
                        size: 13
                        tone: modeRow.modelData.tone
                    }
                    ToneText {
                        text: modeRow.modelData.name
                        textFormat: Text.PlainText
                        tone: Tone.Primary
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
            // A Grid, not a layout (a Repeater straight in a layout can crash Qt 6.4): four equal
            // columns, each row as high as its tallest cell, every cell filling its row.
            Grid {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                id: modesGrid
                // Whole-pixel column edges, as the layout engine placed them.
                function columnWidth(column) {
                    return width > 0 ? Math.round((column + 1) * width / 4) - Math.round(column * width / 4) : 1
                }
                readonly property var rowHeights: {
                    const heights = [1]
                    for (let i = 0; i < headerItems.count; ++i) {
                        const item = headerItems.itemAt(i)
                        if (item) heights[0] = Math.max(heights[0], item.implicitHeight)
                    }
                    for (let i = 0; i < cellItems.count; ++i) {
                        const item = cellItems.itemAt(i)
                        const row = 1 + Math.floor(i / 4)
                        if (item) heights[row] = Math.max(heights[row] || 0, item.implicitHeight)
                    }
                    return heights
                }
                width: parent.width
                columns: 4
                rowSpacing: 0
                columnSpacing: 0
                // The header: an empty cell, then the three columns.
                Item {
                    width: modesGrid.columnWidth(0)
                    height: modesGrid.rowHeights[0]
                    implicitHeight: 1
                }
                Repeater {
                    id: headerItems
                    model: root.model.modesHeader
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "modesHeader" + index
                        width: modesGrid.columnWidth(index + 1)
                        height: modesGrid.rowHeights[0]
                        implicitHeight: headerText.implicitHeight + 16
                        color: headerLook.fill
                        InteractionColors { id: headerLook; look: InteractionColors.Open; selected: root.model.activeColumn === index }
                        ToneText {
                            id: headerText
                            x: 10
                            y: 8
                            width: parent.width - 20
                            text: parent.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: parent.modelData.ink
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                    }
                }
                Repeater {
                    id: cellItems
                    model: root.model.modesTable.length * 4
                    delegate: Rectangle {
                        id: cell
                        required property int index
                        readonly property var tableRow: root.model.modesTable[Math.floor(index / 4)]
                        readonly property int column: index % 4
                        readonly property var content: column === 0 ? tableRow.labelCell : tableRow.cells[column - 1]
                        objectName: "modesCell" + Math.floor(index / 4) + "_" + column
                        width: modesGrid.columnWidth(index % 4)
                        height: modesGrid.rowHeights[1 + Math.floor(index / 4)] ?? implicitHeight
                        implicitHeight: cellText.implicitHeight + 16
                        color: cellLook.fill
                        InteractionColors { id: cellLook; look: InteractionColors.Open; selected: cell.column > 0 && root.model.activeColumn === cell.column - 1 }
                        ToneFill {
                            width: parent.width
                            height: 1
                            tone: Tone.Hairline
                        }
                        Column {
                            id: cellText
                            x: 10
                            y: 8
                            width: parent.width - 20
                            spacing: 1
                            ToneText {
                                objectName: "cellValue"
                                width: parent.width
                                text: cell.content.value
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: cell.content.ink
                                font.pixelSize: Fonts.body
                                font.weight: cell.column === 0 ? Font.Medium : Font.Normal
                            }
                            ToneText {
                                visible: cell.content.note.length > 0
                                width: parent.width
                                text: cell.content.note
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                            }
                        }
                    }
                }
            }
        }
    }
}
