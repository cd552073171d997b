import QtQuick
import Corvane.Kit

// A horizontal down/up bar on the sunken track: the parts are fractions of the full width, and a
// part that is not zero shows at least one point.
ToneFill {
    id: bar
    required property real downFraction
    required property real upFraction
    implicitHeight: 4
    tone: Tone.Well
    Row {
        height: parent.height
        ToneFill {
            visible: bar.downFraction > 0
            width: Math.max(1, bar.downFraction * bar.width)
            height: parent.height
            tone: Tone.Accent
        }
        ToneFill {
            visible: bar.upFraction > 0
            width: Math.max(1, bar.upFraction * bar.width)
            height: parent.height
            tone: Tone.SecondaryMark
        }
    }
}
