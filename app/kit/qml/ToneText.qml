import QtQuick
import Corvane.Kit

// A plain sentence in the kit tone its model hands (a note, a warning), so a view never looks a
// colour up itself.
Text {
    required property int tone
    textFormat: Text.PlainText
    color: Colors.toneColors[tone]
}
