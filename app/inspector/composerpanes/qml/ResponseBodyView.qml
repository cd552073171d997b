import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Panes
import Corvane.Inspector.Composerpanes

// A response's body: the session detail's body view (JSON re-indented and coloured, text, a
// picture or its caption), the raw bytes as text, or "No body."; the note on a body of which only
// the start was kept sits in the bottom trailing corner.
Item {
    id: bodyView
    required property var model

    BodyView {
        objectName: "responseBodyFormatted"
        anchors.fill: parent
        visible: bodyView.model.bodyMode === ComposerResponsePaneModel.Formatted
        model: bodyView.model.body
    }
    ToneFill {
        anchors.fill: parent
        visible: bodyView.model.bodyMode === ComposerResponsePaneModel.Raw
        tone: Tone.Surface
        TextLinesList {
            objectName: "responseBodyRaw"
            anchors.fill: parent
            linesModel: bodyView.model.rawLines
        }
    }
    MonospacedCaption {
        objectName: "responseBodyCaption"
        anchors.fill: parent
        visible: bodyView.model.bodyMode === ComposerResponsePaneModel.Caption
        text: bodyView.model.bodyCaption
    }
    ToneFill {
        objectName: "responseTruncationNote"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: bodyView.model.truncationShown
        width: note.implicitWidth + 12
        height: note.implicitHeight + 12
        tone: Tone.Raised
        ToneText {
            id: note
            anchors.centerIn: parent
            text: bodyView.model.truncationNote
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
}
