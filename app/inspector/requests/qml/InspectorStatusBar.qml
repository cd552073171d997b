import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Requests

// The line under the table: the shown requests and their bytes, the certificate's state, the
// unsecure warning, the exclusions, and where the capture is kept.
ToneFill {
    id: bar
    required property RequestsWorkspaceModel model

    objectName: "inspectorStatusBar"
    implicitHeight: row.implicitHeight + 10
    tone: Tone.Surface

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 16

        ToneText {
            objectName: "statusSummary"
            text: bar.model.texts.statusSummary
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
        ToneText {
            objectName: "certificateText"
            text: bar.model.texts.certificateText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: bar.model.texts.certificateTone
        }
        ToneText {
            objectName: "unsecureText"
            visible: bar.model.texts.unsecureVisible
            text: bar.model.texts.unsecureText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            font.weight: Font.Medium
            tone: Tone.Red
        }
        ToneText {
            objectName: "exclusionText"
            text: bar.model.texts.exclusionText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
        Item { Layout.fillWidth: true }
        ToneText {
            objectName: "recordingText"
            text: bar.model.texts.recordingText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
    }
}
