import QtQuick
import Corvane.Kit

// A word between the verdict chips of the tie step.
Text {
    textFormat: Text.PlainText
    color: Colors.secondaryText
    font.pixelSize: Fonts.body
}
