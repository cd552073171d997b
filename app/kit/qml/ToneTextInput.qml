import QtQuick
import Corvane.Kit

// A one-line field's text in a kit tone, with the kit's selection; `selectedTextTone` as in
// ToneTextEdit.
TextInput {
    id: input
    property int tone: Tone.Primary
    property int selectedTextTone: -1
    color: Colors.toneColors[tone]
    selectionColor: Colors.brandSelection
    Binding on selectedTextColor {
        when: input.selectedTextTone >= 0
        value: Colors.toneColors[input.selectedTextTone]
    }
}
