import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Data

// When the exchange started, the bytes each way, and its phases as a waterfall, or a line saying
// there is no timing yet.
Flickable {
    id: timing
    required property var model

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 12
        y: 12
        width: timing.width - 24
        spacing: 14

        Grid {
            columns: 2
            columnSpacing: 16
            rowSpacing: 6
            ToneText {
                text: timing.model.startedLabel
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            ToneText {
                objectName: "timingStarted"
                text: timing.model.startedText
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                font.family: Fonts.monospace
                tone: Tone.Primary
            }
            ToneText {
                text: timing.model.bytesLabel
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            ToneText {
                objectName: "timingBytes"
                text: timing.model.bytesText
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                font.family: Fonts.monospace
                tone: Tone.Primary
            }
        }
        TimingWaterfallView {
            objectName: "timingWaterfall"
            visible: timing.model.hasWaterfall
            width: parent.width
            model: timing.model.waterfall
            labelWidth: 132
            rowHeight: 20
            barHeight: 10
        }
        ToneText {
            objectName: "timingNone"
            visible: !timing.model.hasWaterfall
            text: timing.model.noTimingText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
}
