import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A one-line field for text that may hold {{name}} references. While it is not being edited its
// references are coloured on the text itself (resolved ones in the accent colours, the others in
// red); while it has focus it shows plain text. Its tooltip is the text with the references
// resolved by `variables` (the raw text without them). Typing signals `edited`, Return
// `submitted`.
Item {
    id: field
    required property string text
    required property string placeholder
    property var variables: null
    property font font: Fonts.fixedBody
    readonly property bool focused: input.activeFocus
    signal edited(string text)
    signal submitted()

    function focusInput() { input.forceActiveFocus() }

    implicitWidth: 200
    implicitHeight: Math.max(22, input.implicitHeight + 4)
    clip: true

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, input.implicitWidth + 2)
        contentHeight: height
        interactive: false
        boundsBehavior: Flickable.StopAtBounds

        function ensureVisible(r) {
            if (contentX >= r.x) contentX = r.x
            else if (contentX + width <= r.x + r.width) contentX = r.x + r.width - width + 2
        }

        ToneTextEdit {
            id: input
            objectName: "variableInput"
            width: flick.contentWidth
            anchors.verticalCenter: parent.verticalCenter
            text: field.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.NoWrap
            font: field.font
            tone: Tone.Primary
            selectByMouse: true
            selectedTextTone: Tone.Primary
            persistentSelection: false
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            Accessible.role: Accessible.EditableText
            Accessible.name: field.placeholder
            // Only the user's own edits: the highlighter re-colouring the document (new
            // variables arriving before the new text) signals a change of the old text, which
            // must never be written back over the text that replaced it.
            onTextChanged: if (text !== field.text) field.edited(text)
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
            onActiveFocusChanged: if (!activeFocus) flick.contentX = 0
            Keys.onReturnPressed: field.submitted()
            Keys.onEnterPressed: field.submitted()
        }
    }
    VariableHighlight {
        id: highlight
        objectName: "variableHighlight"
        document: input.textDocument
        variables: field.variables
        active: !input.activeFocus
        resolvedTone: Tone.ComposerAccent
        resolvedFill: Tone.ComposerAccentFill
        undefinedTone: Tone.Red
        undefinedFill: Tone.RedFill
    }
    ToneText {
        objectName: "variablePlaceholder"
        anchors.verticalCenter: parent.verticalCenter
        visible: input.length === 0
        text: field.placeholder
        textFormat: Text.PlainText
        font: field.font
        tone: Tone.Tertiary
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && input.length > 0 && !input.activeFocus
    ToolTip.text: highlight.tooltip
    ToolTip.delay: 600
}
