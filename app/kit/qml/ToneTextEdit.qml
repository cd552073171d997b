import QtQuick
import Corvane.Kit

// Selectable text (a payload, a value to copy) in the kit tone its model hands.
TextEdit {
    required property int tone
    color: Colors.toneColors[tone]
    selectionColor: Colors.brandSelection
}
