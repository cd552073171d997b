import QtQuick
import Corvane.Kit

// A plain text in a kit tone: the one its model hands (a note, a warning) or the view's fixed level
// of emphasis (`Tone.Secondary` for a caption), so a view never looks a colour up itself.
Text {
    property int tone: Tone.Primary
    textFormat: Text.PlainText
    color: Colors.toneColors[tone]
}
