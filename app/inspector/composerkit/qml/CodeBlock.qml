import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.ComposerKit

// Read-only code (exported code, a short body): styled text in the fixed-width font that can be
// selected and copied, never wrapped, scrolling both ways, padded 12 pixels, from the top leading
// corner. `styled`: the text carries its own colours (Text.StyledText); otherwise it is plain.
ScrollView {
    id: block
    required property string text
    property bool styled: false

    clip: true
    // The text's own width alone: the view's width follows the scroll bars, which follow this.
    contentWidth: code.implicitWidth + 24
    contentHeight: code.implicitHeight + 24
    ScrollBar.horizontal.policy: ScrollBar.AsNeeded
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    TextEdit {
        id: code
        objectName: "codeBlockText"
        x: 12
        y: 12
        text: block.text
        textFormat: block.styled ? TextEdit.RichText : TextEdit.PlainText
        wrapMode: TextEdit.NoWrap
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        persistentSelection: true
        font: ComposerLook.monoFont
        color: Colors.text
        selectionColor: Colors.brandSelection
        selectedTextColor: Colors.text
    }
}
