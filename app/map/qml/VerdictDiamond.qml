import QtQuick
import Corvane.Kit

// An item's verdict mark: a 7-point square turned 45 degrees, filled in the tone of its verdict
// that the model hands, or a grey outline for an item without traffic.
Item {
    id: mark
    required property int tone
    required property bool quiet
    implicitWidth: 12
    implicitHeight: 12
    Accessible.ignored: true

    ToneFill {
        anchors.centerIn: parent
        visible: !mark.quiet
        width: 7
        height: 7
        rotation: 45
        tone: mark.tone
    }
    ToneFill {
        anchors.centerIn: parent
        visible: mark.quiet
        width: 7
        height: 7
        rotation: 45
        border.width: 1
        outline: Tone.MapTextTertiary
    }
}
