import QtQuick
import Corvane.Kit
import Corvane.Widget

// One rate: its symbol and label, then the number and the unit on one baseline. Read as one
// element ("Down 1.5 KB/s").
Column {
    id: rate
    required property string symbol
    required property string label
    required property string number
    required property string unit
    required property string accessibleLabel
    required property color symbolColor
    required property color numberColor
    spacing: 1

    Accessible.role: Accessible.StaticText
    Accessible.name: rate.accessibleLabel

    Row {
        spacing: 4

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: rate.symbol
            size: 9
            color: rate.symbolColor
        }

        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: rate.label
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.footnote
            Accessible.ignored: true
        }
    }

    Row {
        spacing: 3

        Text {
            id: number
            objectName: rate.objectName + "Number"
            text: rate.number
            textFormat: Text.PlainText
            color: rate.numberColor
            font.pixelSize: Fonts.title
            font.weight: Font.Medium
            font.letterSpacing: -0.4
            Accessible.ignored: true
        }

        ToneText {
            objectName: rate.objectName + "Unit"
            anchors.baseline: number.baseline
            text: rate.unit
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
            Accessible.ignored: true
        }
    }
}
