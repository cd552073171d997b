import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Data

// The lines of a long text, monospaced, laid out only as they scroll into view: JSON lines
// coloured by token (the model escapes every captured character), other lines as plain text.
ListView {
    id: lines
    required property var linesModel

    clip: true
    model: lines.linesModel
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    topMargin: 10
    bottomMargin: 10
    ScrollBar.vertical: ScrollBar { objectName: "textLinesScroll" }

    ToneColor {
        id: stringInk
        tone: Tone.Success
    }
    Binding {
        target: lines.linesModel
        property: "tokenColors"
        value: [accentInk.color, stringInk.color, amberInk.color, redInk.color,
                secondaryInk.color, "transparent"]
    }

    delegate: ToneText {
        required property string plain
        required property string styled
        objectName: "textLine"
        x: 12
        width: lines.width - 24
        wrapMode: Text.WrapAnywhere
        text: lines.linesModel.coloured ? styled : plain
        textFormat: lines.linesModel.coloured ? Text.StyledText : Text.PlainText
        font.family: Fonts.monospace
        font.pixelSize: Fonts.body
        tone: Tone.Primary
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: amberInk; tone: Tone.Amber }
    ToneColor { id: redInk; tone: Tone.Red }
    ToneColor { id: secondaryInk; tone: Tone.Secondary }
}
