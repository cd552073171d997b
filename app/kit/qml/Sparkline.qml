import QtQuick
import Corvane.Kit

// A program's connections over the last hour, one column per bucket ({ allowed, denied }, made by
// sparklineBuckets in C++): allowed and asked in the selection blue, denied in red stacked on top,
// a one-point tick for a quiet column. The columns are one item's rectangles, not items each.
Item {
    id: spark
    required property var buckets

    implicitWidth: 64
    implicitHeight: 18
    Accessible.role: Accessible.Chart
    Accessible.name: KitTexts.sparklineLabel()
    Accessible.description: VerdictCharts.sparklineValue(buckets)

    SparkColumns {
        objectName: "sparkColumns"
        anchors.fill: parent
        buckets: spark.buckets
        allowedColor: Colors.brandSelection
        deniedColor: Colors.brandRed
        tickColor: Colors.quaternaryText
    }
}
