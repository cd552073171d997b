import QtQuick
import Corvane.Kit

// A rectangle filled in the kit tone `tone` and outlined (when it has a `border.width`) in
// `outline`, both clear unless the model hands one. A view passes its model's tones here instead
// of looking colours up.
Rectangle {
    property int tone: Tone.Clear
    property int outline: Tone.Clear
    color: Colors.toneColors[tone]
    border.color: Colors.toneColors[outline]
}
