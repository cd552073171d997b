import QtQuick
import Corvane.Kit

// A budget row's bar: the track, the used share filled in the status's tone (at least 2 points
// when anything is used, never past the end), and the pace marker standing 4 points above and
// below the band where the month stands.
Item {
    id: bar
    // Below 0: no fill; below 0 for `pace`: no marker.
    required property real fraction
    required property int tone
    property real tintOpacity: 1
    property real pace: -1
    property real barHeight: 6

    implicitWidth: 40
    implicitHeight: barHeight + 8
    Accessible.ignored: true

    ToneFill {
        objectName: "budgetTrack"
        width: bar.width
        height: bar.barHeight
        anchors.verticalCenter: parent.verticalCenter
        tone: Tone.Quaternary
    }
    ToneFill {
        objectName: "budgetFill"
        visible: bar.fraction > 0
        width: Math.max(2, Math.min(bar.fraction, 1) * bar.width)
        height: bar.barHeight
        anchors.verticalCenter: parent.verticalCenter
        tone: bar.tone
        opacity: bar.tintOpacity
    }
    ToneFill {
        objectName: "paceMarker"
        visible: bar.pace >= 0
        x: Math.min(Math.max(bar.pace, 0), 1) * bar.width
        width: 1
        height: bar.barHeight + 8
        tone: Tone.Secondary
    }
}
