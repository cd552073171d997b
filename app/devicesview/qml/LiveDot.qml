import QtQuick
import Corvane.Kit

// The amber dot of a device in use; it pulses unless motion is reduced.
ToneSymbol {
    id: dot
    objectName: "liveDot"
    name: "circle.fill"
    size: 8
    tone: Tone.AmberMark
    Accessible.ignored: true
    SequentialAnimation on opacity {
        running: !Appearance.reduceMotion && dot.visible
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine }
    }
}
