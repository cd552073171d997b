import QtQuick
import Corvane.Kit

// One program's connections per minute: a stacked bar per minute (allowed, asked, denied in the
// samples' order), no value scale, a faint line along the bottom and, with `showsAxis`, a time
// mark every 15 minutes. `samples` is a list of { start (seconds since 1970), verdict (a
// VerdictStyle verdict), count }. A new set of samples eases the bars over 0.25 s unless motion is
// reduced.
Item {
    id: chart
    required property var samples
    required property real chartHeight
    property bool showsAxis: false
    readonly property var layout: KitLayouts.pulseChart(samples, width, chartHeight, showsAxis)
    readonly property bool animates: !Appearance.reduceMotion

    implicitWidth: 300
    implicitHeight: chartHeight
    Accessible.role: Accessible.Chart
    Accessible.name: KitTexts.pulseChartLabel()
    Accessible.description: layout.accessibleValue

    Repeater {
        model: chart.layout.marks
        delegate: Item {
            required property var modelData
            required property int index
            Rectangle {
                objectName: "pulseGrid" + index
                x: modelData.x
                width: 1
                height: chart.layout.plotHeight
                color: Colors.quaternaryText
            }
            Text {
                objectName: "pulseMark" + index
                x: Math.max(0, Math.min(chart.width - implicitWidth, modelData.x - implicitWidth / 2))
                y: chart.layout.plotHeight + 2
                text: modelData.label
                textFormat: Text.PlainText
                color: Colors.secondaryText
                font.pixelSize: Fonts.micro
            }
        }
    }
    Repeater {
        model: chart.layout.bars
        delegate: Rectangle {
            required property var modelData
            required property int index
            objectName: "pulseBar" + index
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            color: Colors.toneColors[modelData.tone]
            Behavior on height { enabled: chart.animates; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
            Behavior on y { enabled: chart.animates; NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        }
    }
    Rectangle {
        objectName: "pulseBaseline"
        y: chart.layout.plotHeight - 1
        width: chart.width
        height: 1
        color: Colors.quaternaryText
    }
}
