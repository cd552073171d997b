import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The last 30 days' data, download under upload per day, with the total; a line instead while
// nothing was measured.
OverviewCard {
    id: card
    required property var model
    readonly property var usage: model.usage
    title: model.texts.usageTitle
    detail: model.texts.usageDetail
    trailing: ToneText {
        objectName: "usageTotal"
        visible: card.usage.totalText.length > 0
        text: card.usage.totalText
        textFormat: Text.PlainText
        tone: Tone.Primary
        font.pixelSize: Fonts.callout
        font.weight: Font.Medium
    }

    ToneText {
        objectName: "usageEmpty"
        visible: card.usage.totalText.length === 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: card.usage.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Tertiary
        font.pixelSize: Fonts.callout
    }
    Item {
        id: chart
        objectName: "usageChart"
        visible: card.usage.totalText.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.preferredHeight: 130
        // The scale's amounts on the trailing side, the days under the columns.
        readonly property real axisWidth: 52
        readonly property real dayHeight: 14
        readonly property real plotWidth: width - axisWidth
        readonly property real plotHeight: height - dayHeight
        readonly property real slot: plotWidth / Math.max(1, card.usage.columns.length)
        Accessible.role: Accessible.Chart
        Accessible.name: card.model.texts.usageAccessible
        Accessible.description: card.usage.summary

        Repeater {
            model: card.usage.ticks
            delegate: Item {
                required property var modelData
                readonly property real lineY: Math.round(chart.plotHeight * (1 - modelData.fraction))
                ToneFill {
                    y: Math.min(parent.lineY, chart.plotHeight - 1)
                    width: chart.plotWidth
                    height: 1
                    tone: Tone.Quaternary
                }
                ToneText {
                    objectName: "usageTick"
                    x: chart.plotWidth + 6
                    y: Math.min(Math.max(parent.lineY - height / 2, 0), chart.plotHeight - height / 2)
                    text: parent.modelData.label
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.micro
                }
            }
        }
        Repeater {
            model: card.usage.columns
            delegate: Item {
                id: column
                required property var modelData
                required property int index
                x: index * chart.slot + 1
                width: Math.max(1, chart.slot - 2)
                height: chart.plotHeight
                ToneFill {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: column.modelData.downFraction * parent.height
                    tone: Tone.Accent
                }
                ToneFill {
                    y: parent.height * (1 - column.modelData.downFraction - column.modelData.upFraction)
                    width: parent.width
                    height: column.modelData.upFraction * parent.height
                    tone: Tone.SecondaryMark
                }
            }
        }
        Repeater {
            model: card.usage.dayLabels
            delegate: ToneText {
                required property var modelData
                objectName: "usageDay"
                x: Math.min(modelData.column * chart.slot, chart.plotWidth - width)
                y: chart.plotHeight + 2
                text: modelData.label
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.micro
            }
        }
    }
    UsageLegend {
        visible: card.usage.totalText.length > 0
        Layout.topMargin: -2
        Layout.leftMargin: 16
        Layout.bottomMargin: 14
        texts: card.model.texts
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 4 }
}
