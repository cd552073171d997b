import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Traffic

// The budget list: the month's three counters, then one row per program, most urgent first, each
// with its bar, usage and status, its budget menu and, under the row being edited, the limit
// editor.
ScrollView {
    id: root
    required property var list

    objectName: "dataBudgetList"
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: root.availableWidth - 40
        x: 20
        spacing: 20

        Item { Layout.preferredHeight: 0 }

        CounterStrip {
            objectName: "budgetCounters"
            Layout.fillWidth: true
            Repeater {
                model: root.list.counters
                delegate: CounterCell {
                    id: counter
                    required property var model
                    objectName: "counter_" + counter.model.cellId
                    cellId: counter.model.cellId
                    value: counter.model.value
                    title: counter.model.title
                    detail: counter.model.detail
                    tone: counter.model.tone
                }
            }
        }

        RowsPlate {
            objectName: "budgetEmptyPlate"
            visible: root.list.empty
            Layout.fillWidth: true
            RowChrome {
                ToneText {
                    objectName: "budgetEmptyText"
                    text: root.list.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.body
                }
            }
        }

        ColumnLayout {
            visible: !root.list.empty
            Layout.fillWidth: true
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ToneText {
                    text: TrafficTexts.t.apps
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                }
                ToneText {
                    text: TrafficTexts.t.listOrder
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
                Item { Layout.fillWidth: true }
                Row {
                    objectName: "paceLegend"
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.list.legendAccessible
                    ToneFill {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 12
                        tone: Tone.Secondary
                    }
                    ToneText {
                        objectName: "paceLegendText"
                        text: root.list.legend
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.caption
                    }
                }
            }

            RowsPlate {
                objectName: "budgetRows"
                Layout.fillWidth: true
                Repeater {
                    model: root.list
                    delegate: Item {
                        id: row
                        required property string rowId
                        required property string name
                        required property real barFraction
                        required property int barTone
                        required property real barOpacity
                        required property real pace
                        required property string barHelp
                        required property string usedText
                        required property string budgetText
                        required property string statusText
                        required property int statusTone
                        required property string menuTitle
                        required property bool hasBudget
                        required property bool overStripe
                        required property bool editing
                        required property string iconPath
                        required property bool drawsIcon

                        objectName: "budgetRow_" + rowId
                        Layout.fillWidth: true
                        implicitHeight: column.implicitHeight

                        Column {
                            id: column
                            width: row.width

                            RowLayout {
                                id: mainLine
                                x: 16
                                width: parent.width - 32
                                height: implicitHeight + 20
                                spacing: 12
                                Accessible.role: Accessible.StaticText
                                Accessible.name: row.name + ", " + row.usedText + row.budgetText + ", " + row.statusText

                                // The program's icon where its executable is known, else its letter.
                                AppIconView {
                                    objectName: "rowIcon"
                                    visible: row.drawsIcon
                                    path: row.iconPath
                                    size: 26
                                }
                                LetterTile {
                                    objectName: "rowLetter"
                                    visible: !row.drawsIcon
                                    name: row.name
                                    size: 26
                                }
                                ToneText {
                                    objectName: "rowName"
                                    Layout.preferredWidth: 130
                                    text: row.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                    HoverHandler { id: nameHover }
                                    ToolTip.visible: nameHover.hovered && truncated
                                    ToolTip.text: row.name
                                }
                                BudgetBar {
                                    objectName: "rowBar"
                                    Layout.fillWidth: true
                                    Layout.minimumWidth: 40
                                    fraction: row.barFraction
                                    tone: row.barTone
                                    tintOpacity: row.barOpacity
                                    pace: row.pace
                                    HoverHandler { id: barHover }
                                    ToolTip.visible: barHover.hovered
                                    ToolTip.text: row.barHelp
                                }
                                Item {
                                    Layout.preferredWidth: 130
                                    implicitHeight: usage.implicitHeight
                                    Row {
                                        id: usage
                                        objectName: "rowUsage"
                                        anchors.right: parent.right
                                        ToneText {
                                            objectName: "rowUsedText"
                                            text: row.usedText
                                            textFormat: Text.PlainText
                                            tone: Tone.Primary
                                            font.pixelSize: Fonts.callout
                                        }
                                        ToneText {
                                            objectName: "rowBudgetText"
                                            text: row.budgetText
                                            textFormat: Text.PlainText
                                            tone: Tone.Tertiary
                                            font.pixelSize: Fonts.callout
                                        }
                                    }
                                }
                                ToneText {
                                    objectName: "rowStatus"
                                    Layout.preferredWidth: 104
                                    Layout.fillHeight: true
                                    verticalAlignment: Text.AlignVCenter
                                    text: row.statusText
                                    textFormat: Text.PlainText
                                    tone: row.statusTone
                                    font.pixelSize: Fonts.callout
                                    maximumLineCount: 1
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: Math.floor(Fonts.callout * 0.85)
                                }
                                Item {
                                    Layout.preferredWidth: 118
                                    implicitHeight: menu.implicitHeight
                                    BudgetMenu {
                                        id: menu
                                        objectName: "budgetMenu_" + row.rowId
                                        anchors.right: parent.right
                                        list: root.list
                                        rowId: row.rowId
                                        hasBudget: row.hasBudget
                                        title: row.menuTitle
                                    }
                                }
                            }

                            ToneFill {
                                visible: row.editing
                                width: parent.width
                                height: visible ? editor.implicitHeight + 16 : 0
                                tone: Tone.Raised
                                Loader {
                                    id: editor
                                    active: row.editing
                                    x: 54
                                    y: 8
                                    width: parent.width - 54 - 16
                                    sourceComponent: BudgetLimitEditor { list: root.list }
                                }
                            }
                        }
                        ToneFill {
                            objectName: "overStripe"
                            visible: row.overStripe
                            width: 3
                            height: row.height
                            tone: Tone.Red
                        }
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 0 }
    }
}
