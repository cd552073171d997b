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
        visible: !mark.quiet
        width: 7
        height: 7
        rotation: 45
        color: MapColors.verdict(mark.verdict)
    }
    Rectangle {
        anchors.centerIn: parent
        visible: mark.quiet
        width: 7
        height: 7
        rotation: 45
        color: "transparent"
        border.width: 1
        border.color: MapColors.textTertiary
    }
}
