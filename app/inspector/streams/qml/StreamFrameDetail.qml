import QtQuick
import Corvane.Kit
import Corvane.Inspector.Data
import Corvane.Inspector.Streams

// One frame opened under its row: the facts line, then the payload as laid-out JSON, text or a
// hex dump, selectable for copying; JSON in the colours of its tokens. The texts come from the
// frame list's row.
Column {
    id: detail
    required property string facts
    required property string payload
    required property bool payloadSecondary
    required property int payloadTone
    required property bool payloadJson

    objectName: "streamFrameDetail"
    spacing: 6
    topPadding: 4

    ToneText {
        objectName: "streamFrameFacts"
        width: detail.width
        text: detail.facts
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Fonts.caption
        tone: Tone.Secondary
    }
    ToneTextEdit {
        id: payloadText
        objectName: "streamFramePayload"
        width: detail.width
        text: detail.payload
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        font.family: Fonts.monospace
        font.pixelSize: Fonts.body
        tone: detail.payloadTone
    }

    ToneColor {
        id: stringInk
        tone: Tone.Success
    }
    StreamJsonHighlighter {
        objectName: "streamFrameJson"
        document: payloadText.textDocument
        active: detail.payloadJson
        keyColor: accentInk.color
        stringColor: stringInk.color
        numberColor: plateAmberInk.color
        literalColor: redInk.color
        punctuationColor: secondaryInk.color
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: plateAmberInk; tone: Tone.PlateAmber }
    ToneColor { id: redInk; tone: Tone.Red }
    ToneColor { id: secondaryInk; tone: Tone.Secondary }
}
