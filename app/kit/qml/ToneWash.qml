import QtQuick
import Corvane.Kit

// A rectangle washed in the kit tone `tone` at `strength` (its alpha, 0 to 1): the faint band
// behind a marked line or a summary.
Rectangle {
    required property int tone
    required property real strength
    color: Qt.alpha(Colors.toneColors[tone], strength)
}
