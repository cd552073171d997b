import QtQuick

// A 2-point bar in `color` along the top of the item it is placed in (`StateEdge { color: ... }` as
// a child); the item's own size and layout do not change.
Rectangle {
    required color
    anchors.top: parent ? parent.top : undefined
    width: parent ? parent.width : 0
    height: 2
    z: 10
}
