import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// "About this program": the verdict panel saying where the program comes from, and the grid of
// facts; side by side when the pane is wide enough, else stacked. Loading shows a spinner row.
Item {
    id: root
    required property var model
    readonly property bool wide: root.model.isWide(root.width)
    readonly property real panelWidth: 230

    implicitWidth: 640
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 8

        SectionTitle {
            objectName: "dossierTitle"
            title: root.model.title
        }

        HairlineBox {
            objectName: "dossierBox"
            width: column.width
            padding: 0
            fill: false
            raised: false

            Item {
                id: body
                width: column.width
                implicitHeight: root.model.loading ? loadingRow.implicitHeight + 28
                              : root.wide ? Math.max(panel.implicitHeight, grid.height + 24)
                              : panel.implicitHeight + grid.height + 24

                Row {
                    id: loadingRow
                    objectName: "dossierLoading"
                    visible: root.model.loading
                    x: 14
                    y: 14
                    spacing: 8
                    BusyIndicator {
                        running: root.model.loading
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    ToneText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.loadingText
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }

                Item {
                    id: panel
                    objectName: "dossierPanel"
                    visible: !root.model.loading
                    width: root.wide ? root.panelWidth : body.width
                    height: root.wide ? body.height : implicitHeight
                    implicitHeight: panelColumn.implicitHeight + 32
                    Accessible.role: Accessible.Grouping
                    Accessible.name: root.model.originLabel

                    ToneFill {
                        objectName: "originBar"
                        width: parent.width
                        height: 2
                        tone: root.model.originTone
                    }
                    Column {
                        id: panelColumn
                        x: 16
                        y: 16
                        width: panel.width - 32
                        spacing: 8

                        ToneSymbol {
                            objectName: "originSymbol"
                            name: root.model.originSymbol
                            size: 24
                            tone: root.model.originTone
                            Accessible.ignored: true
                        }
                        ToneText {
                            objectName: "originLabel"
                            width: panelColumn.width
                            text: root.model.originLabel
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        ToneText {
                            objectName: "originExplanation"
                            width: panelColumn.width
                            text: root.model.originExplanation
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                        ToneText {
                            objectName: "dossierSummary"
                            width: panelColumn.width
                            visible: text.length > 0
                            text: root.model.summary
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.caption
                        }
                        Item {
                            width: 1
                            height: 4 - panelColumn.spacing
                        }
                        SquareButton {
                            objectName: "revealButton"
                            text: root.model.revealText
                            kind: SquareButtonStyle.Normal
                            onClicked: root.model.reveal()
                        }
                    }
                }

                ToneFill {
                    objectName: "dossierHairline"
                    visible: root.wide && !root.model.loading
                    x: root.panelWidth
                    width: 1
                    height: body.height
                    tone: Tone.Hairline
                }

                Column {
                    id: grid
                    objectName: "factGrid"
                    visible: !root.model.loading
                    x: root.wide ? root.panelWidth + 1 + 16 : 16
                    y: root.wide ? 12 : panel.implicitHeight + 12
                    width: (root.wide ? body.width - root.panelWidth - 1 : body.width) - 32
                    spacing: 6

                    Repeater {
                        model: root.model.rows
                        delegate: Item {
                            id: factRow
                            required property var modelData
                            required property int index
                            readonly property real labelWidth: 112
                            width: grid.width
                            height: Math.max(labelText.y + labelText.height, valueText.height)

                            // Label, value and copy button share the value's first baseline.
                            ToneText {
                                id: labelText
                                objectName: "rowLabel" + factRow.index
                                width: factRow.labelWidth
                                y: Math.max(0, valueText.baselineOffset - baselineOffset)
                                text: factRow.modelData.label
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                            }
                            ToneText {
                                id: valueText
                                objectName: "rowValue" + factRow.index
                                x: factRow.labelWidth + 12
                                width: factRow.width - x - (copyText.visible ? copyText.width + 6 : 0)
                                text: factRow.modelData.value
                                textFormat: Text.PlainText
                                wrapMode: factRow.modelData.mono ? Text.WrapAnywhere : Text.Wrap
                                maximumLineCount: factRow.modelData.mono ? 2 : 3
                                elide: Text.ElideRight
                                tone: Tone.Primary
                                font.pixelSize: factRow.modelData.mono ? Fonts.caption : Fonts.callout
                                font.family: Fonts.family(factRow.modelData.mono)
                                Accessible.name: factRow.modelData.label + ", " + factRow.modelData.value
                            }
                            Text {
                                id: copyText
                                objectName: "copyButton" + factRow.index
                                visible: factRow.modelData.copy
                                x: factRow.width - width
                                y: valueText.baselineOffset - baselineOffset
                                text: root.model.copyText
                                color: copyLook.ink
                                InteractionColors { id: copyLook; look: InteractionColors.Link; hovered: copyArea.containsMouse }
                                font.pixelSize: Fonts.caption
                                Accessible.role: Accessible.Button
                                Accessible.name: factRow.modelData.copyLabel
                                ToolTip.visible: copyArea.containsMouse
                                ToolTip.text: factRow.modelData.copyLabel
                                MouseArea {
                                    id: copyArea
                                    anchors.fill: parent
                                    anchors.margins: -3
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.model.copyRow(factRow.index)
                                }
                            }
                        }
                    }
                    ToneText {
                        objectName: "geekNote"
                        x: 112 + 12
                        width: grid.width - x
                        visible: text.length > 0
                        text: root.model.note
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
