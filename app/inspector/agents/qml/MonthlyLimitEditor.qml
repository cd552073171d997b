import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The monthly limit's editor: the amount in US dollars, "Remove" while a limit is set, and "Save"
// (also Return in the field) while the amount is one that can be kept. It only informs.
ColumnLayout {
    id: editor
    required property var model

    objectName: "monthlyLimitEditor"
    spacing: 10
    // Return anywhere in the editor saves, as the default button would.
    Keys.onReturnPressed: editor.model.save()
    Keys.onEnterPressed: editor.model.save()

    // Typing assigns the field's text, which ends its binding: the amount the editor opens with
    // is handed over again each time.
    Connections {
        target: editor.model
        function onTextChanged() {
            if (amount.text !== editor.model.text) amount.text = editor.model.text
        }
    }

    function focusAmount() { amount.focusInput() }

    ToneText {
        text: editor.model.title
        textFormat: Text.PlainText
        font.pixelSize: Fonts.headline
        font.weight: Font.Medium
        tone: Tone.Primary
    }
    ToneText {
        Layout.fillWidth: true
        text: editor.model.explanation
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Fonts.body
        tone: Tone.Secondary
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        WellField {
            id: amount
            objectName: "limitAmount"
            Layout.fillWidth: true
            label: editor.model.title
            text: editor.model.text
            prompt: editor.model.placeholder
            onEdited: (typed) => editor.model.text = typed
        }
        ToneText {
            text: editor.model.unit
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        SquareButton {
            objectName: "limitRemove"
            visible: editor.model.canRemove
            text: editor.model.removeTitle
            kind: SquareButtonStyle.Normal
            onClicked: editor.model.remove()
        }
        Item { Layout.fillWidth: true }
        SquareButton {
            objectName: "limitSave"
            text: editor.model.saveTitle
            kind: SquareButtonStyle.Primary
            enabled: editor.model.canSave
            onClicked: editor.model.save()
        }
    }
}
