import QtQuick
import Corvane.Kit

// Allowed, asked and denied connections side by side in proportion to their counts, across the
// width it is given; a grey bar when there are none. `tally` is { allowed, denied, asked }.
Item {
    id: bar
    required property var tally
    required property real barHeight
    readonly property var layout: VerdictCharts.shareBar(tally, width)

    implicitWidth: 120
    implicitHeight: barHeight
    Accessible.ignored: true

    Rectangle {
        objectName: "shareBarEmpty"
        visible: bar.layout.empty
        width: parent.width
        height: bar.barHeight
        anchors.verticalCenter: parent.verticalCenter
        color: Colors.quaternaryText
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: bar.layout.spacing
        Repeater {
            model: bar.layout.segments
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "shareSegment" + index
                readonly property int verdict: modelData.verdict
                width: modelData.width
                height: bar.barHeight
                color: Colors.toneColors[modelData.tone]
            }
        }
    }
}
