import QtQuick
import Corvane.Kit

// A program's connections over the last hour, one column per bucket ({ allowed, denied }, made by
// sparklineBuckets in C++): allowed and asked in the selection blue, denied in red stacked on top,
// a one-point tick for a quiet column.
Item {
    id: spark
    required property var buckets
    readonly property var columns: VerdictCharts.sparklineColumns(buckets, width, height)

    implicitWidth: 64
    implicitHeight: 18
    Accessible.role: Accessible.Chart
    Accessible.name: KitTexts.sparklineLabel()
    Accessible.description: VerdictCharts.sparklineValue(buckets)

    Repeater {
        model: spark.columns
        delegate: Item {
            required property var modelData
            required property int index
            objectName: "sparkColumn" + index
            readonly property real allowedHeight: modelData.allowedHeight
            readonly property real deniedHeight: modelData.deniedHeight
            readonly property bool tick: modelData.tick
            x: modelData.x
            width: modelData.width
            height: spark.height

            Rectangle {
                visible: parent.tick
                y: parent.height - 1
                width: parent.width
                height: 1
                color: Colors.quaternaryText
            }
            Rectangle {
                y: parent.height - parent.allowedHeight
                width: parent.width
                height: parent.allowedHeight
                color: Colors.brandSelection
            }
            Rectangle {
                y: parent.height - parent.allowedHeight - parent.deniedHeight
                width: parent.width
                height: parent.deniedHeight
                color: Colors.brandRed
            }
        }
    }
}
