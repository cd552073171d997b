import QtQuick
import QtQuick.Controls
import Corvane.Kit

// Name and value pairs under an optional start line, selectable as text: names in the accent
// colour, values wrapping; the empty sentence when there are none.
Flickable {
    id: list
    required property var model

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { objectName: "headerListScroll" }

    Column {
        id: column
        x: 12
        y: 12
        width: list.width - 24
        spacing: 8

        ToneTextEdit {
            objectName: "headerFirstLine"
            visible: list.model.hasFirstLine
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            text: list.model.firstLine
            textFormat: TextEdit.PlainText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.body
            font.weight: Font.Medium
            tone: Tone.Primary
        }
        ToneText {
            objectName: "headerEmptyText"
            visible: list.model.isEmpty
            width: parent.width
            text: list.model.emptyText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.callout
            tone: Tone.Secondary
        }
        // Every captured character is escaped by the model before it reaches the rich text.
        ToneTextEdit {
            objectName: "headerLines"
            visible: !list.model.isEmpty
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            textFormat: TextEdit.RichText
            text: {
                list.model.revision
                return list.model.styledText(accentInk.color, secondaryInk.color)
            }
            font.family: Fonts.monospace
            font.pixelSize: Fonts.body
            tone: Tone.Primary
        }
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: secondaryInk; tone: Tone.Secondary }
}
