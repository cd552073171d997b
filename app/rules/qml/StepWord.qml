import QtQuick
import Corvane.Kit

// A word between the verdict chips of the tie step.
ToneText {
    textFormat: Text.PlainText
    tone: Tone.Secondary
    font.pixelSize: Fonts.body
}
