import QtQuick
import QtQuick.Shapes
import Corvane.Kit

// A verdict's glyph: allow a filled accent square, deny a red octagon, ask an amber outlined square.
Item {
    id: mark
    required property int verdict
    required property real size
    readonly property string shape: verdict === VerdictStyle.Deny ? "octagon" : verdict === VerdictStyle.Allow ? "square" : "outline"
    readonly property bool octagon: verdict === VerdictStyle.Deny
    readonly property bool outlined: verdict !== VerdictStyle.Deny && verdict !== VerdictStyle.Allow

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: VerdictCharts.markLabel(verdict)

    VerdictStyle { id: verdictLook; verdict: mark.verdict }

    Rectangle {
        objectName: "markSquare"
        visible: !mark.octagon
        anchors.fill: parent
        color: verdictLook.markFill
        border.width: mark.outlined ? 2 : 0
        border.color: Colors.brandAmber
    }
    Shape {
        objectName: "markOctagon"
        visible: mark.octagon
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillColor: Colors.brandRed
            PathPolyline { path: VerdictCharts.octagon(mark.size, mark.size) }
        }
    }
}
