import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Corvane.Kit
import Corvane.Traffic

// The geek panel's throughput plate: download and upload rates over the last 30 minutes, the
// current rates as a legend, and the Autoscale switch. Everything shown comes from the model
// (GeekThroughputPlateModel).
HairlineBox {
    id: plate
    required property var model
    padding: 0
    fill: true
    raised: false
    implicitWidth: 340
    // The live legend's own width, measured once: both rates at their widest text.
    readonly property bool legendInHeader: width >= legendProbe.implicitWidth + 250

    TextMetrics {
        id: legendProbe
        text: TrafficTexts.t.widestLegend
        font.pixelSize: Fonts.body
        font.family: Fonts.monospace
    }

    Component {
        id: legend
        Row {
            objectName: "liveLegend"
            spacing: 10
            Repeater {
                model: [
                    { word: plate.model.downWord, rate: plate.model.downRate, label: plate.model.downLegendLabel, down: true, tone: Tone.Accent },
                    { word: plate.model.upWord, rate: plate.model.upRate, label: plate.model.upLegendLabel, down: false, tone: Tone.SecondaryMark }
                ]
                delegate: Row {
                    required property var modelData
                    objectName: modelData.down ? "legendDown" : "legendUp"
                    spacing: 5
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label
                    ToneFill {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 2
                        tone: parent.modelData.tone
                    }
                    ToneText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.word
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.caption
                    }
                    ToneText {
                        objectName: parent.modelData.down ? "legendDownRate" : "legendUpRate"
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.rate
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                        font.weight: Font.Medium
                        font.family: Fonts.monospace
                    }
                }
            }
        }
    }

    Column {
        id: column
        spacing: 0

        GeekPlateHeader {
            id: header
            width: column.width
            title: plate.model.title
            subtitle: plate.model.hasSubtitle ? plate.model.subtitle : ""

            Loader {
                active: plate.model.live && plate.legendInHeader
                visible: active
                sourceComponent: legend
            }
            Row {
                id: autoscaleRow
                objectName: "autoscale"
                spacing: 5
                ToolTip.visible: autoscaleHover.hovered
                ToolTip.delay: 600
                ToolTip.text: plate.model.autoscaleHelp
                HoverHandler { id: autoscaleHover }
                OnOffSwitch {
                    objectName: "autoscaleSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: plate.model.autoscale
                    label: plate.model.autoscaleTitle
                    onToggled: (on) => plate.model.setAutoscale(on)
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: plate.model.autoscaleTitle
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.caption
                }
            }
        }
        // A panel too narrow for title, legend and switch on one line shows the legend under them.
        Loader {
            active: plate.model.live && !plate.legendInHeader
            visible: active
            x: 12
            height: active ? implicitHeight + 2 : 0
            sourceComponent: legend
        }

        ToneText {
            objectName: "plateMessage"
            visible: !plate.model.live
            width: column.width
            leftPadding: 12
            rightPadding: 12
            topPadding: 6
            bottomPadding: 10
            text: plate.model.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }

        Item {
            objectName: "chartBlock"
            visible: plate.model.live
            width: column.width
            height: visible ? chartColumn.implicitHeight + 14 : 0
            Accessible.role: Accessible.Chart
            Accessible.name: plate.model.chartLabel

            Column {
                id: chartColumn
                x: 12
                y: 6
                width: parent.width - 24
                spacing: 4

                Item {
                    id: chart
                    width: parent.width
                    height: 96
                    // The axis labels take the leading side; the marks fill the rest.
                    readonly property real axisWidth: 58
                    Repeater {
                        model: plate.model.ticks
                        delegate: Item {
                            required property var modelData
                            width: chart.width
                            ToneFill {
                                x: chart.axisWidth
                                y: parent.modelData.y
                                width: chart.width - chart.axisWidth
                                height: 1
                                tone: Tone.Quaternary
                            }
                            ToneText {
                                width: chart.axisWidth - 6
                                y: Math.min(Math.max(parent.modelData.y - height / 2, 0), chart.height - height)
                                horizontalAlignment: Text.AlignRight
                                text: parent.modelData.label
                                textFormat: Text.PlainText
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.micro
                            }
                        }
                    }
                    Item {
                        id: plot
                        objectName: "plot"
                        x: chart.axisWidth
                        width: chart.width - chart.axisWidth
                        height: chart.height
                        onWidthChanged: plate.model.setPlotSize(width, height)
                        onHeightChanged: plate.model.setPlotSize(width, height)
                        Component.onCompleted: plate.model.setPlotSize(width, height)

                        Shape {
                            anchors.fill: parent
                            ShapePath {
                                strokeWidth: 0
                                strokeColor: "transparent"
                                fillColor: throughputAreaInk.color
                                PathPolyline { path: plate.model.downArea }
                            }
                            ShapePath {
                                strokeWidth: 1.5
                                strokeColor: secondaryMarkInk.color
                                fillColor: "transparent"
                                joinStyle: ShapePath.RoundJoin
                                PathPolyline { path: plate.model.upLine }
                            }
                            ShapePath {
                                strokeWidth: 2
                                strokeColor: accentInk.color
                                fillColor: "transparent"
                                joinStyle: ShapePath.RoundJoin
                                PathPolyline { path: plate.model.downLine }
                            }
                        }
                        ToneFill {
                            objectName: "lastDownMark"
                            visible: plate.model.hasLastPoint
                            width: 5
                            height: 5
                            radius: 2.5
                            x: plate.model.lastDown.x - width / 2
                            y: plate.model.lastDown.y - height / 2
                            tone: Tone.Accent
                        }
                        ToneFill {
                            objectName: "lastUpMark"
                            visible: plate.model.hasLastPoint
                            width: 4
                            height: 4
                            radius: 2
                            x: plate.model.lastUp.x - width / 2
                            y: plate.model.lastUp.y - height / 2
                            tone: Tone.SecondaryMark
                        }
                        ToneFill {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            tone: Tone.Quaternary
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: startLabel.implicitHeight
                    Accessible.ignored: true
                    ToneText {
                        id: startLabel
                        x: chart.axisWidth
                        text: plate.model.timeLabels[0]
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                    }
                    ToneText {
                        x: chart.axisWidth + (parent.width - chart.axisWidth - width) / 2
                        text: plate.model.timeLabels[1]
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                    }
                    ToneText {
                        anchors.right: parent.right
                        text: plate.model.timeLabels[2]
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                    }
                }
            }
        }
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: secondaryMarkInk; tone: Tone.SecondaryMark }
    ToneColor { id: throughputAreaInk; tone: Tone.ThroughputArea }
}
