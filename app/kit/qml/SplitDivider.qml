import QtQuick
import Corvane.Kit

// The one-point divider between the two halves of a panel, in the kit's look for its orientation:
// a faint hairline between halves set side by side, a stronger rule between halves stacked one
// above the other.
ToneFill {
    property bool sideBySide: false
    tone: sideBySide ? Tone.Hairline : Tone.Quaternary
}
