import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The rhythm of the filter's decisions: the last hour's allowed, asked and denied counts and a
// bar per minute.
OverviewCard {
    id: card
    required property var model
    readonly property var pulse: model.pulse
    title: model.texts.pulseTitle
    detail: model.texts.pulseDetail
    trailing: Repeater {
        model: card.pulse.legend
        delegate: Row {
            required property var modelData
            objectName: "pulseLegend" + modelData.verdict
            spacing: 5
            leftPadding: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.accessible
            VerdictSquare {
                anchors.verticalCenter: parent.verticalCenter
                verdict: parent.modelData.verdict
                size: 8
            }
            ToneText {
                objectName: "pulseCount"
                text: parent.modelData.count
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
    }

    PulseChart {
        objectName: "pulseChart"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 14
        samples: card.pulse.samples
        chartHeight: 132
        showsAxis: true
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 0 }
}
