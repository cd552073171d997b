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
                              : root.wide ? Math.max(panel.implicitHeight, grid.implicitHeight + 24)
                              : panel.implicitHeight + grid.implicitHeight + 24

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
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.loadingText
                        textFormat: Text.PlainText
                        color: Colors.secondaryText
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

                    Rectangle {
                        objectName: "originBar"
                        width: parent.width
                        height: 2
                        color: Colors.toneColors[root.model.originTone]
                    }
                    ColumnLayout {
                        id: panelColumn
                        x: 16
                        y: 16
                        width: panel.width - 32
                        spacing: 8

                        SymbolImage {
                            objectName: "originSymbol"
                            name: root.model.originSymbol
                            size: 24
                            color: Colors.toneColors[root.model.originTone]
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "originLabel"
                            Layout.fillWidth: true
                            text: root.model.originLabel
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.text
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "originExplanation"
                            Layout.fillWidth: true
                            text: root.model.originExplanation
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.callout
                        }
                        Text {
                            objectName: "dossierSummary"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: root.model.summary
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                            elide: Text.ElideRight
                            color: Colors.tertiaryText
                            font.pixelSize: Fonts.caption
                        }
                        SquareButton {
                            objectName: "revealButton"
                            Layout.topMargin: 4
                            text: root.model.revealText
                            kind: SquareButtonStyle.Normal
                            onClicked: root.model.reveal()
                        }
                    }
                }

                Rectangle {
                    objectName: "dossierHairline"
                    visible: root.wide && !root.model.loading
                    x: root.panelWidth
                    width: 1
                    height: body.height
                    color: Colors.brandHairline
                }

                GridLayout {
                    id: grid
                    objectName: "factGrid"
                    visible: !root.model.loading
                    x: root.wide ? root.panelWidth + 1 + 16 : 16
                    y: root.wide ? 12 : panel.implicitHeight + 12
                    width: (root.wide ? body.width - root.panelWidth - 1 : body.width) - 32
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 6

                    Repeater {
                        model: root.model.rows
                        delegate: Text {
                            required property var modelData
                            required property int index
                            objectName: "rowLabel" + index
                            Layout.row: index
                            Layout.column: 0
                            Layout.preferredWidth: 112
                            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                            text: modelData.label
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.tertiaryText
                            font.pixelSize: Fonts.caption
                            topPadding: modelData.mono ? 0 : 2
                        }
                    }
                    Repeater {
                        model: root.model.rows
                        delegate: RowLayout {
                            id: valueRow
                            required property var modelData
                            required property int index
                            Layout.row: index
                            Layout.column: 1
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                            spacing: 6
                            Text {
                                objectName: "rowValue" + valueRow.index
                                Layout.fillWidth: true
                                text: valueRow.modelData.value
                                textFormat: Text.PlainText
                                wrapMode: valueRow.modelData.mono ? Text.WrapAnywhere : Text.Wrap
                                maximumLineCount: valueRow.modelData.mono ? 2 : 3
                                elide: Text.ElideRight
                                color: Colors.text
                                font.pixelSize: valueRow.modelData.mono ? Fonts.caption : Fonts.callout
                                font.family: valueRow.modelData.mono ? "monospace" : Qt.application.font.family
                                Accessible.name: valueRow.modelData.label + ", " + valueRow.modelData.value
                            }
                            Text {
                                objectName: "copyButton" + valueRow.index
                                visible: valueRow.modelData.copy
                                Layout.alignment: Qt.AlignTop
                                text: root.model.copyText
                                color: copyArea.containsMouse ? Colors.accent : Colors.tertiaryText
                                font.pixelSize: Fonts.caption
                                Accessible.role: Accessible.Button
                                Accessible.name: valueRow.modelData.copyLabel
                                ToolTip.visible: copyArea.containsMouse
                                ToolTip.text: valueRow.modelData.copyLabel
                                MouseArea {
                                    id: copyArea
                                    anchors.fill: parent
                                    anchors.margins: -3
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.model.copyRow(valueRow.index)
                                }
                            }
                        }
                    }
                    Item {
                        Layout.row: root.model.rows.length
                        Layout.column: 0
                        visible: note.visible
                        implicitWidth: 1
                        implicitHeight: 1
                    }
                    Text {
                        id: note
                        objectName: "geekNote"
                        Layout.row: root.model.rows.length
                        Layout.column: 1
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: root.model.note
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
