import QtQuick

// A small filled circle of `color` for an on/off or health state.
Rectangle {
    required property real size
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    Accessible.ignored: true
}
