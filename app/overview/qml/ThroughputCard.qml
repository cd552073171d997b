import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Corvane.Kit

// The computer's live download and upload rates with a chart of the last 30 minutes, or a hint
// while no live figures arrive; the Autoscale switch picks a scale fitted to the peak or a fixed
// 1 MB/s.
OverviewCard {
    id: card
    required property var model
    readonly property var figures: model.throughputCard
    // The readouts share the heading's line only where they fit beside it.
    readonly property bool readoutsInHeading: width >= 400
    title: model.texts.throughputTitle
    detail: model.texts.live
    trailing: Loader {
        active: card.figures.fresh && card.readoutsInHeading
        visible: active
        sourceComponent: readouts
    }

    Component {
        id: readouts
        Row {
            objectName: "throughputReadouts"
            spacing: 12
            Repeater {
                model: [
                    { label: card.figures.downLabel, value: card.figures.down, down: true, symbol: "arrow.down.left", tone: Tone.Accent },
                    { label: card.figures.upLabel, value: card.figures.up, down: false, symbol: "arrow.up.right", tone: Tone.SecondaryMark }
                ]
                delegate: Row {
                    required property var modelData
                    objectName: modelData.down ? "readoutDown" : "readoutUp"
                    spacing: 5
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label
                    ToneSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: parent.modelData.symbol
                        size: 11
                        tone: parent.modelData.tone
                    }
                    ToneText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.value
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.family: Fonts.monospace
                    }
                }
            }
        }
    }
    Loader {
        Layout.leftMargin: 16
        active: card.figures.fresh && !card.readoutsInHeading
        visible: active
        sourceComponent: readouts
    }
    ToneText {
        objectName: "throughputHint"
        visible: !card.figures.fresh
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.minimumHeight: 100
        verticalAlignment: Text.AlignTop
        text: card.figures.hint
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.callout
    }
    Item {
        id: chart
        objectName: "throughputChart"
        visible: card.figures.fresh
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.preferredHeight: 132
        // The scale's labels sit on the trailing side.
        readonly property real axisWidth: 62
        Accessible.role: Accessible.Chart
        Accessible.name: card.model.texts.throughputAccessible
        Accessible.description: card.figures.value

        Item {
            id: plot
            width: chart.width - chart.axisWidth
            height: chart.height
            onWidthChanged: card.model.setThroughputPlot(width, height)
            onHeightChanged: card.model.setThroughputPlot(width, height)
            Component.onCompleted: card.model.setThroughputPlot(width, height)
            Repeater {
                model: card.figures.ticks
                delegate: ToneFill {
                    required property var modelData
                    y: Math.min(modelData.y, plot.height - 1)
                    width: plot.width
                    height: 1
                    tone: Tone.Quaternary
                }
            }
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeWidth: 0
                    strokeColor: "transparent"
                    fillColor: accentTintInk.color
                    PathPolyline { path: card.figures.downArea }
                }
                ShapePath {
                    strokeWidth: 1.2
                    strokeColor: secondaryMarkInk.color
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    PathPolyline { path: card.figures.upLine }
                }
                ShapePath {
                    strokeWidth: 1.5
                    strokeColor: accentInk.color
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    PathPolyline { path: card.figures.downLine }
                }
            }
        }
        Repeater {
            model: card.figures.ticks
            delegate: ToneText {
                required property var modelData
                objectName: "throughputTick"
                x: plot.width + 6
                y: Math.min(Math.max(modelData.y - height / 2, 0), chart.height - height)
                text: modelData.label
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.micro
            }
        }
    }
    Row {
        objectName: "autoscale"
        Layout.leftMargin: 16
        Layout.bottomMargin: 14
        spacing: 6
        ToolTip.visible: autoscaleHover.hovered
        ToolTip.delay: 600
        ToolTip.text: card.model.texts.autoscaleHelp
        HoverHandler { id: autoscaleHover }
        OnOffSwitch {
            objectName: "autoscaleSwitch"
            anchors.verticalCenter: parent.verticalCenter
            checked: card.figures.autoscale
            label: card.model.texts.autoscale
            onToggled: on => card.model.setAutoscale(on)
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: card.model.texts.autoscale
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: card.model.texts.autoscaleDetail
            textFormat: Text.PlainText
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 0 }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: accentTintInk; tone: Tone.AccentTint }
    ToneColor { id: secondaryMarkInk; tone: Tone.SecondaryMark }
}
