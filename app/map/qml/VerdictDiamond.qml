import QtQuick
import Corvane.Map

// An item's verdict mark: a 7-point square turned 45 degrees, filled in its verdict's colour, or a
// grey outline for an item without traffic.
Item {
    id: mark
    required property int verdict
    required property bool quiet
    implicitWidth: 12
    implicitHeight: 12
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        width: 7
        height: 7
        rotation: 45
        color: mark.quiet ? "transparent" : MapColors.verdict(mark.verdict)
        border.width: mark.quiet ? 1 : 0
        border.color: MapColors.textTertiary
    }
}
