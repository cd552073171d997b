import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The detail of a connection whose exchange cannot be shown: why, the cause in a sentence, and
// what is known without decryption. No actions.
ToneFill {
    id: view
    required property var model

    tone: Tone.Surface
    implicitWidth: 520
    implicitHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: view.width - 40
        spacing: 12

        Row {
            spacing: 8
            ToneSymbol {
                objectName: "sealedSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: view.model.symbol
                tone: Tone.Accent
                size: 18
            }
            ToneText {
                objectName: "sealedTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: view.model.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
                tone: Tone.Primary
            }
        }
        ToneText {
            objectName: "sealedExplanation"
            Layout.fillWidth: true
            text: view.model.explanation
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.callout
            tone: Tone.Secondary
        }
        FactGrid {
            objectName: "sealedFacts"
            Layout.fillWidth: true
            Layout.topMargin: 4
            facts: view.model.facts
        }
        ToneText {
            objectName: "sealedFailure"
            visible: view.model.hasFailure
            Layout.fillWidth: true
            text: view.model.failure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.caption
            font.family: Fonts.monospace
            tone: Tone.Red
        }
    }
}
