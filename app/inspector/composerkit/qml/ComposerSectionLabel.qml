import QtQuick
import Corvane.Kit

// A small section heading: upper case, 10.5 pixels, medium weight, spaced letters, secondary.
ToneText {
    required property string label
    text: label
    textFormat: Text.PlainText
    font.capitalization: Font.AllUppercase
    font.pixelSize: Fonts.caption
    font.weight: Font.Medium
    font.letterSpacing: 0.5
    tone: Tone.Secondary
}
