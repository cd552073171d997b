import QtQuick
import Corvane.Kit
import Corvane.Widget

// What the widget shows without live figures: measurement is off, and where to turn it on.
Column {
    id: off
    spacing: 3

    ToneText {
        width: off.width
        text: WidgetTexts.t.offTitle
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Primary
        font.pixelSize: Fonts.body
        font.weight: Font.Medium
    }

    ToneText {
        objectName: "offDetail"
        width: off.width
        text: WidgetTexts.t.offDetail
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
    }
}
