import QtQuick
import Corvane.Kit

// A 2-point bar in the kit tone `tone` along the top of the item it is placed in
// (`StateEdge { tone: ... }` as a child); the item's own size and layout do not change.
Rectangle {
    required property int tone
    anchors.top: parent ? parent.top : undefined
    width: parent ? parent.width : 0
    height: 2
    z: 10
    color: Colors.toneColors[tone]
}
