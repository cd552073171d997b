import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A plain one-line field without border or background, in the Composer's fixed-width font by
// default; `placeholder` shows while it is empty. Typing signals `edited`, Return `submitted`.
Item {
    id: field
    required property string text
    required property string placeholder
    property font font: Fonts.fixedBody
    // A secret: shown masked, never revealed.
    property bool masked: false
    signal edited(string text)
    signal submitted()

    function focusInput() { input.forceActiveFocus() }

    implicitWidth: 160
    implicitHeight: Math.max(22, input.implicitHeight + 4)

    ToneTextInput {
        id: input
        objectName: "plainInput"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        text: field.text
        font: field.font
        echoMode: field.masked ? TextInput.Password : TextInput.Normal
        clip: true
        tone: Tone.Primary
        selectByMouse: true
        selectedTextTone: Tone.Primary
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
    }
    ToneText {
        anchors.verticalCenter: parent.verticalCenter
        visible: input.length === 0
        text: field.placeholder
        textFormat: Text.PlainText
        font: field.font
        tone: Tone.Tertiary
    }
}
