import QtQuick
import Corvane.Kit

// A one-point divider across the width it is given, in the kit tone `tone`.
Rectangle {
    property int tone: Tone.Quaternary
    implicitWidth: 100
    implicitHeight: 1
    height: 1
    color: Colors.toneColors[tone]
}
