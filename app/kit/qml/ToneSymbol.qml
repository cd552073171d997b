import QtQuick
import Corvane.Kit

// A symbol drawn in the kit tone its model hands, so a view never looks a colour up itself.
SymbolImage {
    required property int tone
    color: Colors.toneColors[tone]
}
