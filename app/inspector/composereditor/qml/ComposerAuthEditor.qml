import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The Auth tab: the kind, the user name or header name, and the masked secret, with a caption
// that says where the secret is kept, and a note when a masked capture left the secret behind.
Flickable {
    id: editor
    required property var model

    clip: true
    contentHeight: form.implicitHeight + 28
    boundsBehavior: Flickable.StopAtBounds

    GridLayout {
        id: form
        x: 18
        y: 14
        width: Math.min(editor.width - 36, 560)
        columns: 2
        columnSpacing: 12
        rowSpacing: 10

        Label { text: editor.model.typeTitle }
        ComposerPicker {
            objectName: "authKind"
            Layout.preferredWidth: 200
            choices: editor.model.kindChoices
            choice: editor.model.kindIndex
            label: editor.model.typeTitle
            onChosen: (index) => editor.model.chooseKind(index)
        }

        Label { visible: editor.model.showsUsername; text: editor.model.usernameTitle }
        BorderedField {
            objectName: "authUsername"
            visible: editor.model.showsUsername
            Layout.fillWidth: true
            text: editor.model.username
            placeholder: ""
            onEdited: (t) => editor.model.setUsername(t)
        }
        Label { visible: editor.model.showsHeaderName; text: editor.model.headerNameTitle }
        BorderedField {
            objectName: "authHeaderName"
            visible: editor.model.showsHeaderName
            Layout.fillWidth: true
            text: editor.model.headerName
            placeholder: ""
            onEdited: (t) => editor.model.setHeaderName(t)
        }
        Label { visible: editor.model.hasSecret; text: editor.model.secretTitle }
        BorderedField {
            objectName: "authSecret"
            visible: editor.model.hasSecret
            Layout.fillWidth: true
            masked: true
            text: editor.model.secret
            placeholder: editor.model.secretPlaceholder
            onEdited: (t) => editor.model.setSecret(t)
        }
        ToneText {
            objectName: "authWithheld"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            visible: editor.model.withheldNote !== ""
            text: editor.model.withheldNote
            tone: editor.model.withheldInk
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.body
        }
        ToneText {
            objectName: "authNone"
            Layout.columnSpan: 2
            visible: !editor.model.hasSecret
            text: editor.model.noneLine
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
        ToneText {
            objectName: "authCaption"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            visible: editor.model.hasSecret
            text: editor.model.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }

    component Label: ToneText {
        textFormat: Text.PlainText
        font.pixelSize: Fonts.body
        tone: Tone.Primary
    }
}
