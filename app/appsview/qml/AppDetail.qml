import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// One program's detail: its header with the app-wide verdict, four figures, the pulse of the last
// hour (geek mode), its dossier, then its rules and its servers, side by side where they fit.
Item {
    id: root
    required property var model

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            id: column
            x: 22
            y: 22
            width: scroll.availableWidth - 44
            spacing: 18

            // Header.
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                AppIconView { path: root.model.path; size: 52 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    ToneTextEdit {
                        objectName: "detailName"
                        Layout.fillWidth: true
                        text: root.model.name
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: Fonts.display
                        font.weight: Font.Medium
                        tone: Tone.Primary
                    }
                    ToneText {
                        objectName: "detailPath"
                        Layout.fillWidth: true
                        text: root.model.shownPath
                        textFormat: Text.PlainText
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.caption
                        tone: Tone.Tertiary
                        elide: Text.ElideMiddle
                    }
                }
                ColumnLayout {
                    spacing: 5
                    CapLabel { Layout.alignment: Qt.AlignRight; text: root.model.texts.wholeApp }
                    VerdictSegments {
                        id: wholeApp
                        objectName: "wholeApp"
                        Layout.alignment: Qt.AlignRight
                        label: root.model.texts.wholeApp
                        selection: root.model.appVerdict
                        order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny]
                        simpleWords: !root.model.geek
                        large: true
                        ToolTip.text: root.model.texts.wholeAppHelp
                        ToolTip.visible: wholeAppHover.hovered
                        HoverHandler { id: wholeAppHover }
                        onPicked: verdict => {
                            root.model.setAppVerdict(verdict)
                            wholeApp.selection = Qt.binding(() => root.model.appVerdict)
                        }
                    }
                }
            }

            // Figures.
            HairlineBox {
                Layout.fillWidth: true
                padding: 0
                fill: true
                raised: false
                implicitHeight: figures.implicitHeight
                // A Row, not a layout (Qt 6.4's layouts can read a delegate a Repeater has just
                // freed): shares of the width, each cell never narrower than its title and value,
                // every cell as high as the tallest.
                Row {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    id: figures
                    spacing: 0
                    // What the row layout gave them, from each cell's least width (the model's).
                    readonly property var cellWidths: {
                        const leastWidths = []
                        for (let i = 0; i < cells.count; ++i) leastWidths.push(cells.itemAt(i) ? cells.itemAt(i).implicitWidth : 0)
                        return root.model.figureWidths(leastWidths, width)
                    }
                    readonly property real cellHeight: {
                        let tallest = 0
                        for (let i = 0; i < cells.count; ++i) tallest = Math.max(tallest, cells.itemAt(i) ? cells.itemAt(i).implicitHeight : 0)
                        return tallest
                    }
                    // Four cells whatever the values: the cells stay, their texts change.
                    Repeater {
                        id: cells
                        model: 4
                        RowLayout {
                            id: cellRow
                            required property int index
                            readonly property var cell: root.model.figures[index]
                            width: figures.cellWidths[index] ?? implicitWidth
                            height: figures.cellHeight
                            spacing: 0
                            ToneFill { visible: cellRow.index > 0; Layout.preferredWidth: 1; Layout.fillHeight: true; tone: Tone.Hairline }
                            ColumnLayout {
                                objectName: "figure" + cellRow.index
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                // A narrow pane keeps the four titles whole with a smaller inset.
                                Layout.leftMargin: column.width < 470 ? 9 : 14
                                Layout.rightMargin: column.width < 470 ? 9 : 14
                                Layout.topMargin: 11
                                Layout.bottomMargin: 11
                                spacing: 3
                                Accessible.role: Accessible.StaticText
                                Accessible.name: cellRow.cell.title + " " + cellRow.cell.value
                                // Filling, so every cell may grow to its equal share.
                                CapLabel { Layout.fillWidth: true; text: cellRow.cell.title }
                                ToneText {
                                    objectName: "figureValue" + cellRow.index
                                    Layout.fillWidth: true
                                    text: cellRow.cell.value
                                    font.pixelSize: Fonts.display
                                    font.weight: Font.Medium
                                    tone: cellRow.cell.tone
                                }
                                VerdictShareBar {
                                    visible: cellRow.index === 0
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 0
                                    tally: root.model.tally
                                    barHeight: 4
                                }
                            }
                        }
                    }
                }
            }

            // Pulse (geek mode).
            HairlineBox {
                objectName: "pulsePanel"
                visible: root.model.geek
                Layout.fillWidth: true
                padding: 14
                fill: true
                raised: false
                implicitHeight: pulseColumn.implicitHeight + 28
                ColumnLayout {
                    id: pulseColumn
                    spacing: 8
                    SectionTitle { title: root.model.texts.pulseTitle; detail: root.model.texts.pulseDetail }
                    PulseChart {
                        objectName: "pulseChart"
                        Layout.fillWidth: true
                        samples: root.model.pulse
                        chartHeight: 56
                        Accessible.name: root.model.pulseValue
                    }
                }
            }

            AppDossierView {
                objectName: "dossierSlot"
                Layout.fillWidth: true
                model: root.model.dossier
            }

            // Rules and servers: side by side when both fit their 280 points, else stacked.
            GridLayout {
                id: columns
                readonly property bool sideBySide: column.width >= 2 * 280 + 18
                Layout.fillWidth: true
                columns: sideBySide ? 2 : 1
                columnSpacing: 18
                rowSpacing: 18

                ProgramRulesColumn {
                    Layout.fillWidth: true
                    Layout.minimumWidth: columns.sideBySide ? 280 : 0
                    Layout.preferredWidth: 300
                    Layout.alignment: Qt.AlignTop
                    model: root.model
                }
                ColumnLayout {
                    objectName: "serversColumn"
                    Layout.fillWidth: true
                    Layout.minimumWidth: columns.sideBySide ? 280 : 0
                    Layout.preferredWidth: 300
                    // Side by side the rules take the larger share: their lines are the longer.
                    Layout.maximumWidth: columns.sideBySide ? Math.max(300, column.width * 0.42) : Number.POSITIVE_INFINITY
                    Layout.alignment: Qt.AlignTop
                    spacing: 8
                    // As high as the rules header with its button, so both titles share a line.
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 26
                        SectionTitle {
                            objectName: "serversTitle"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            title: root.model.serversTitle
                            detail: root.model.serversDetail
                        }
                    }
                    HairlineBox {
                        Layout.fillWidth: true
                        padding: 0
                        fill: true
                        raised: false
                        implicitHeight: servers.implicitHeight
                        Column {
                            id: servers
                            Repeater {
                                model: root.model.servers
                                Column {
                                    required property int index
                                    required property var model
                                    width: servers.width
                                    Hairline { visible: index > 0; width: parent.width }
                                    ServerRow { width: parent.width; row: model; detail: root.model }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
