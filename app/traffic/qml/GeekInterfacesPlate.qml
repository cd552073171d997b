import QtQuick
import QtQuick.Shapes
import Corvane.Kit

// The geek panel's interfaces plate: one row per interface that matters now, with its live rates;
// a row opens into its addresses, counters, the Wi-Fi well for a radio and a sparkline of its
// recent traffic. Everything shown comes from the model (GeekInterfacesPlateModel).
HairlineBox {
    id: plate
    required property var model
    padding: 0
    fill: true
    raised: false
    implicitWidth: 340
    Component.onCompleted: plate.model.appeared()

    component KVCell: Column {
        id: cell
        required property var cell
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: cell.label + ", " + cell.value
        ToneText {
            width: cell.width
            text: cell.cell.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            tone: Tone.Secondary
            font.pixelSize: Fonts.footnote
        }
        ToneText {
            objectName: "cellValue"
            width: cell.width
            text: cell.cell.value
            textFormat: Text.PlainText
            elide: cell.cell.elideMiddle ? Text.ElideMiddle : Text.ElideRight
            tone: cell.cell.tone
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
        }
    }

    // Cells take their natural width; a cell that may be cut in the middle takes what is left.
    component CellLine: Row {
        id: line
        required property var cells
        required property real lineWidth
        spacing: 12
        FontMetrics { id: captionMetrics; font.pixelSize: Fonts.footnote }
        FontMetrics { id: valueMetrics; font.pixelSize: Fonts.body; font.family: Fonts.monospace }
        function natural(cell) {
            return Math.ceil(Math.max(captionMetrics.advanceWidth(cell.label), valueMetrics.advanceWidth(cell.value))) + 2
        }
        readonly property real fixedWidth: {
            var sum = 0
            for (var i = 0; i < cells.length; ++i)
                if (!cells[i].elideMiddle) sum += natural(cells[i])
            return sum
        }
        readonly property real flexibleWidth: Math.max(24, lineWidth - fixedWidth - spacing * Math.max(0, cells.length - 1))
        Repeater {
            model: line.cells
            delegate: KVCell {
                required property var modelData
                cell: modelData
                width: modelData.elideMiddle ? line.flexibleWidth : line.natural(modelData)
            }
        }
    }

    Column {
        id: column
        spacing: 0

        GeekPlateHeader {
            width: column.width
            title: plate.model.title
            subtitle: plate.model.hasSubtitle ? plate.model.subtitle : ""
            ToneText {
                objectName: "columnLegend"
                text: plate.model.legend
                textFormat: Text.PlainText
                tone: Tone.Tertiary
                font.pixelSize: Fonts.caption
            }
        }
        Item { width: 1; height: 4 }

        ToneText {
            objectName: "emptyText"
            visible: plate.model.isEmpty
            width: column.width
            leftPadding: 12
            rightPadding: 12
            topPadding: 4
            bottomPadding: 10
            text: plate.model.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }

        Repeater {
            model: plate.model
            delegate: Column {
                id: row
                required property int index
                required property string name
                required property int nameTone
                required property string kind
                required property int kindTone
                required property bool isUp
                required property int upDot
                required property var barFills
                required property bool showsRates
                required property string downRate
                required property string upRate
                required property string accessibleLabel
                required property bool isOpen
                required property var cells
                required property bool hasWifi
                required property var wifiName
                required property var channelLine
                required property var wifiCells
                required property var litBars
                required property var meterWord
                required property var meterLabel
                required property var sparkline
                required property string sparkCaption
                objectName: "interfaceRow_" + name
                width: column.width

                Hairline {
                    visible: row.index > 0
                    width: row.width
                }
                Item {
                    objectName: "rowLabel_" + row.name
                    width: row.width
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: row.accessibleLabel
                    MouseArea {
                        anchors.fill: parent
                        onClicked: plate.model.toggle(row.name)
                    }
                    Row {
                        x: 12
                        width: parent.width - 24
                        height: parent.height
                        spacing: 10
                        ToneSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.right"
                            size: 10
                            tone: Tone.Tertiary
                            rotation: row.isOpen ? 90 : 0
                        }
                        ToneText {
                            objectName: "rowName"
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.name
                            textFormat: Text.PlainText
                            tone: row.nameTone
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                        }
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            width: parent.width - 14 - 20 - rowNameWidth.width - rates.width - 20
                            TextMetrics { id: rowNameWidth; text: row.name; font.pixelSize: Fonts.body; font.family: Fonts.monospace }
                            ToneFill {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 6
                                height: 6
                                tone: row.upDot
                                border.width: row.isUp ? 0 : 1
                                outline: Tone.Tertiary
                            }
                            ToneText {
                                objectName: "rowKind"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(0, parent.width - 14)
                                text: row.kind
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                tone: row.kindTone
                                font.pixelSize: Fonts.body
                            }
                        }
                        Row {
                            id: rates
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 0
                            ToneText {
                                objectName: "rowDown"
                                visible: row.showsRates
                                width: Math.max(76, implicitWidth)
                                horizontalAlignment: Text.AlignRight
                                text: "↓ " + row.downRate
                                textFormat: Text.PlainText
                                tone: Tone.Accent
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                            }
                            ToneText {
                                objectName: "rowUp"
                                visible: row.showsRates
                                width: Math.max(76, implicitWidth)
                                horizontalAlignment: Text.AlignRight
                                text: "↑ " + row.upRate
                                textFormat: Text.PlainText
                                tone: Tone.SecondaryMark
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                            }
                            ToneText {
                                objectName: "rowDownWord"
                                visible: !row.showsRates
                                text: plate.model.downWord
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                            }
                        }
                    }
                }

                Loader {
                    objectName: "detail_" + row.name
                    active: row.isOpen
                    visible: active
                    width: row.width
                    sourceComponent: Item {
                        implicitHeight: detail.implicitHeight + 14
                        Column {
                            id: detail
                            x: 36
                            y: 2
                            width: row.width - 48
                            spacing: 10

                            ToneFill {
                                objectName: "wifiWell"
                                visible: row.hasWifi
                                width: detail.width
                                height: visible ? well.implicitHeight + 20 : 0
                                tone: Tone.Well
                                Column {
                                    id: well
                                    x: 12
                                    y: 10
                                    width: parent.width - 24
                                    spacing: 10
                                    Item {
                                        width: well.width
                                        height: Math.max(heading.implicitHeight, meter.implicitHeight)
                                        Column {
                                            id: heading
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 3
                                            width: parent.width - meter.width - 16
                                            Row {
                                                spacing: 8
                                                Shape {
                                                    width: 14
                                                    height: 11
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    ShapePath {
                                                        strokeColor: accentInk.color
                                                        strokeWidth: 1.5
                                                        fillColor: "transparent"
                                                        capStyle: ShapePath.RoundCap
                                                        startX: 1; startY: 4
                                                        PathArc { x: 13; y: 4; radiusX: 8.5; radiusY: 8.5 }
                                                        PathMove { x: 3.5; y: 6.8 }
                                                        PathArc { x: 10.5; y: 6.8; radiusX: 5; radiusY: 5 }
                                                    }
                                                    ToneFill { x: 5.5; y: 8.5; width: 3; height: 3; radius: 1.5; tone: Tone.Accent }
                                                }
                                                ToneText {
                                                    objectName: "wifiName"
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    width: Math.min(implicitWidth, heading.width - 22)
                                                    text: row.hasWifi ? row.wifiName : ""
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    tone: Tone.Primary
                                                    font.pixelSize: Fonts.body
                                                    font.weight: Font.Medium
                                                }
                                            }
                                            // Under the name rather than beside it: a panel is too
                                            // narrow for both on one line.
                                            ToneText {
                                                objectName: "channelLine"
                                                width: heading.width
                                                text: row.hasWifi ? row.channelLine : ""
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                tone: Tone.Tertiary
                                                font.pixelSize: Fonts.caption
                                                font.family: Fonts.monospace
                                            }
                                        }
                                        Row {
                                            id: meter
                                            objectName: "qualityMeter"
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 8
                                            Accessible.role: Accessible.Indicator
                                            Accessible.name: row.hasWifi ? row.meterLabel : ""
                                            Row {
                                                spacing: 2
                                                height: 14
                                                Repeater {
                                                    model: [5, 7, 9, 11, 14]
                                                    delegate: ToneFill {
                                                        required property int modelData
                                                        required property int index
                                                        anchors.bottom: parent.bottom
                                                        width: 5
                                                        height: modelData
                                                        tone: row.barFills[index]
                                                        border.width: index < (row.hasWifi ? row.litBars : 0) ? 0 : 1
                                                        outline: Tone.Hairline
                                                    }
                                                }
                                            }
                                            ToneText {
                                                objectName: "meterWord"
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: row.hasWifi ? row.meterWord : ""
                                                textFormat: Text.PlainText
                                                tone: Tone.Secondary
                                                font.pixelSize: Fonts.caption
                                            }
                                        }
                                    }
                                    CellLine {
                                        cells: row.hasWifi ? row.wifiCells : []
                                        lineWidth: well.width
                                    }
                                }
                            }
                            CellLine {
                                cells: row.cells.slice(0, 4)
                                lineWidth: detail.width
                            }
                            CellLine {
                                cells: row.cells.slice(4)
                                lineWidth: detail.width
                            }
                            Row {
                                visible: row.sparkline.length >= 2
                                width: detail.width
                                spacing: 10
                                Item {
                                    id: spark
                                    objectName: "sparkline"
                                    width: detail.width - caption.implicitWidth - 10
                                    height: 22
                                    Accessible.ignored: true
                                    function scaled(points) {
                                        var out = []
                                        for (var i = 0; i < points.length; ++i)
                                            out.push(Qt.point(points[i].x * width, points[i].y * height))
                                        return out
                                    }
                                    Shape {
                                        anchors.fill: parent
                                        ShapePath {
                                            strokeWidth: 0
                                            strokeColor: "transparent"
                                            fillColor: sparkAreaInk.color
                                            PathPolyline {
                                                path: row.sparkline.length >= 2
                                                      ? [Qt.point(0, spark.height)].concat(spark.scaled(row.sparkline), [Qt.point(spark.width, spark.height)])
                                                      : []
                                            }
                                        }
                                        ShapePath {
                                            strokeWidth: 1.5
                                            strokeColor: accentInk.color
                                            fillColor: "transparent"
                                            capStyle: ShapePath.FlatCap
                                            joinStyle: ShapePath.RoundJoin
                                            PathPolyline { path: spark.scaled(row.sparkline) }
                                        }
                                    }
                                }
                                ToneText {
                                    id: caption
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.sparkCaption
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.footnote
                                }
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 4 }
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: sparkAreaInk; tone: Tone.SparkArea }
}
