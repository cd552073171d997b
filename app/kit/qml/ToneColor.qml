import QtQuick
import Corvane.Kit

// The colour of a kit tone for a property that is not a kit item's own (a shape's stroke, a
// control's palette, a highlighter's ink): `ToneColor { id: ink; tone: model.tone }`, then
// `ink.color`. Only the kit turns tones into colours.
QtObject {
    required property int tone
    readonly property color color: Colors.toneColors[tone]
}
