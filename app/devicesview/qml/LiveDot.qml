import QtQuick
import Corvane.Kit

// The amber dot of a device in use; it pulses unless motion is reduced.
SymbolImage {
    id: dot
    objectName: "liveDot"
    name: "circle.fill"
    size: 8
    color: Colors.brandAmber
    Accessible.ignored: true
    SequentialAnimation on opacity {
        running: !Appearance.reduceMotion && dot.visible
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine }
    }
}
