import QtQuick
import Corvane.Kit

// A one-line text field drawn as a sunken well with a hairline border. `label` is its accessible
// name only; `prompt` shows while the text is empty. Typing writes `text` and signals `edited`.
Rectangle {
    id: field
    required property string label
    required property string text
    required property string prompt
    property bool mono: false
    signal edited(string text)
    // Return or Enter in the field.
    signal accepted()

    function focusInput() { input.forceActiveFocus() }
    // Shows the start of a text longer than the field.
    function showStart() { input.cursorPosition = 0 }

    implicitWidth: 200
    implicitHeight: input.implicitHeight + 10
    color: Colors.brandWell
    border.width: 1
    border.color: Colors.brandHairline

    TextInput {
        id: input
        objectName: "wellInput"
        x: 8
        width: parent.width - 16
        anchors.verticalCenter: parent.verticalCenter
        text: field.text
        clip: true
        color: Colors.text
        selectionColor: Colors.brandSelection
        selectedTextColor: Colors.text
        font.pixelSize: Fonts.callout
        font.family: Fonts.family(field.mono)
        Accessible.role: Accessible.EditableText
        Accessible.name: field.label
        onAccepted: field.accepted()
        onTextEdited: {
            field.text = text
            field.edited(text)
        }
    }
    Text {
        objectName: "wellPrompt"
        anchors.fill: input
        visible: input.text.length === 0
        text: field.prompt
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Colors.tertiaryText
        font: input.font
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.IBeamCursor
    }
}
