import QtQuick
import Corvane.Kit

// Selectable text (a payload, a value to copy) in a kit tone: the one its model hands or the view's
// fixed level of emphasis, with the kit's selection. `selectedTextTone` gives the selected text a
// tone of its own (the text's ink where the selection is a soft tint); without one it keeps the
// system's.
TextEdit {
    id: edit
    property int tone: Tone.Primary
    property int selectedTextTone: -1
    color: Colors.toneColors[tone]
    selectionColor: Colors.brandSelection
    Binding on selectedTextColor {
        when: edit.selectedTextTone >= 0
        value: Colors.toneColors[edit.selectedTextTone]
    }
}
