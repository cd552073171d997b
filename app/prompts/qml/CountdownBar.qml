import QtQuick
import Corvane.Kit

// The thin bar that empties towards the leading edge as the prompt's deadline comes near.
ToneFill {
    id: bar
    // 0 to 1: the share of the wait still left.
    required property real fraction
    // What it is called and reads for accessibility ("Time left", "12 seconds").
    required property string title
    required property string value

    implicitHeight: 3
    height: 3
    tone: Tone.Well
    Accessible.role: Accessible.ProgressBar
    Accessible.name: title
    Accessible.description: value

    ToneFill {
        objectName: "countdownFill"
        width: bar.width * bar.fraction
        height: parent.height
        tone: Tone.AmberMark
    }
}
