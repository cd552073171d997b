import QtQuick
import Corvane.Kit

// The card's 3-point strip: red when failed, a bar of the progress, or a segment that sweeps from
// end to end while the wait cannot be measured (at rest at the left with reduced motion).
Item {
    id: strip
    required property bool hasProgress
    required property real progress
    required property bool indeterminate
    required property bool failed
    // The bar's tone, which the card's model hands (red when failed).
    required property int tone
    property real phase: 0

    implicitHeight: 3
    Accessible.ignored: true

    ToneFill {
        anchors.fill: parent
        tone: Tone.Well
    }
    ToneFill {
        objectName: "updateHUDBar"
        height: parent.height
        visible: strip.failed || strip.hasProgress || strip.indeterminate
        tone: strip.tone
        width: strip.failed ? strip.width : strip.hasProgress ? strip.width * strip.progress : strip.width * 0.35
        x: strip.failed || strip.hasProgress ? 0 : strip.width * strip.phase * 0.65
        Behavior on width {
            enabled: !Appearance.reduceMotion && strip.hasProgress
            NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
        }
    }
    SequentialAnimation on phase {
        running: strip.visible && !Appearance.reduceMotion
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 1100; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 1100; easing.type: Easing.InOutQuad }
    }
}
