import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit

// One evaluated check: a tick or a cross, the check's summary, and under a failed one what the
// response held.
Row {
    id: check
    required property var row

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: row.result + ": " + row.summary

    ToneSymbol {
        y: 2
        name: check.row.symbol
        size: 11
        tone: check.row.tone
    }
    Column {
        width: check.width - 19
        spacing: 1
        ToneText {
            width: parent.width
            text: check.row.summary
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: Fonts.fixedBody
            tone: Tone.Primary
        }
        ToneText {
            width: parent.width
            visible: check.row.hasActual
            text: check.row.actual
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Fonts.fixedCaption
            tone: Tone.Secondary
        }
    }
}
