import QtQuick
import Corvane.Kit

// A small filled circle in a kit tone for an on/off or health state (the model hands the tone).
Rectangle {
    required property int tone
    required property real size
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: Colors.toneColors[tone]
    Accessible.ignored: true
}
