import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A multi-line, fixed-width text editor (request bodies, GraphQL queries), without the input
// method's corrections, padded 6 pixels on a half-opaque well. Only the lines on screen are drawn;
// a key press lays out again only the line it changed. Typing signals `edited`.
ToneFill {
    id: editor
    required property string text
    property string label: ""
    signal edited(string text)

    function focusInput() { area.forceActiveFocus() }

    tone: Tone.WellWash

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        TextArea {
            id: area
            objectName: "codeEditorInput"
            text: editor.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.NoWrap
            font: Fonts.fixedBody
            color: primaryInk.color
            selectByMouse: true
            selectionColor: selectionInk.color
            selectedTextColor: primaryInk.color
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhNoTextHandles
            background: null
            padding: 0
            Accessible.name: editor.label
            onTextChanged: editor.edited(text)
        }
    }

    ToneColor { id: primaryInk; tone: Tone.Primary }
    ToneColor { id: selectionInk; tone: Tone.Selection }
}
