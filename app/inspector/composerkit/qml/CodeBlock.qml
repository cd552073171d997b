import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// Read-only code (exported code, a request as sent): text in the fixed-width font that can be
// selected and copied, never wrapped, scrolling both ways, padded 12 pixels, from the top leading
// corner. `styled`: the text carries its own colours (rich text); otherwise it is plain. A long
// text is laid out line by line as it scrolls into view, its selection and copy still the whole
// text's (the model keeps them).
Item {
    id: block
    required property string text
    property bool styled: false
    readonly property alias model: code

    // The whole text's height, for a block that grows with its text up to a limit of its own.
    implicitHeight: form.item ? form.item.contentHeight + (code.lazy ? 24 : 0) : 0

    CodeBlockModel {
        id: code
        text: block.text
        styled: block.styled
    }

    Loader {
        id: form
        anchors.fill: parent
        sourceComponent: code.lazy ? linesForm : wholeForm
    }

    Component {
        id: wholeForm
        ScrollView {
            clip: true
            // The text's own width alone: the view's width follows the scroll bars, which follow this.
            contentWidth: whole.implicitWidth + 24
            contentHeight: whole.implicitHeight + 24
            ScrollBar.horizontal.policy: ScrollBar.AsNeeded
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ToneTextEdit {
                id: whole
                objectName: "codeBlockText"
                x: 12
                y: 12
                text: block.text
                textFormat: block.styled ? TextEdit.RichText : TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                persistentSelection: true
                font: Fonts.fixedBody
                tone: Tone.Primary
                selectedTextTone: Tone.Primary
            }
        }
    }

    Component {
        id: linesForm
        ListView {
            id: lines
            objectName: "codeBlockLines"
            clip: true
            focus: true
            model: code
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            topMargin: 12
            bottomMargin: 12
            contentWidth: code.widestLine * metrics.averageCharacterWidth + 24
            ScrollBar.vertical: ScrollBar { objectName: "codeBlockScroll" }
            ScrollBar.horizontal: ScrollBar { }

            FontMetrics {
                id: metrics
                font: Fonts.fixedBody
            }

            // The line and column under a point of the list; past the last line is the text's end.
            function place(x, y) {
                let row = lines.indexAt(x + lines.contentX, y + lines.contentY)
                if (row < 0)
                    row = y + lines.contentY < lines.originY ? 0 : code.count
                const item = lines.itemAtIndex(row)
                if (!item)
                    return {row: row, column: 0}
                const local = lines.mapToItem(item, x, y)
                return {row: row, column: item.positionAt(local.x, local.y)}
            }

            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.SelectAll)) {
                    code.selectAll()
                    event.accepted = true
                } else if (event.matches(StandardKey.Copy)) {
                    code.copy()
                    event.accepted = true
                }
            }

            delegate: ToneTextEdit {
                required property string line
                required property int selectedFrom
                required property int selectedTo
                objectName: "codeBlockLine"
                x: 12
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                readOnly: true
                // The list's pointer area selects across lines; this only draws its part.
                enabled: false
                persistentSelection: true
                font: Fonts.fixedBody
                tone: Tone.Primary
                selectedTextTone: Tone.Primary
                // The text is set here, before its selection, whichever the list changes first.
                function showSelection() {
                    if (text !== line)
                        text = line
                    if (selectedFrom < 0)
                        deselect()
                    else
                        select(selectedFrom, selectedTo)
                }
                onSelectedFromChanged: showSelection()
                onSelectedToChanged: showSelection()
                onLineChanged: showSelection()
                Component.onCompleted: showSelection()
            }

            // Dragging selects, as in the short form (the list never takes the drag to flick); the
            // wheel and the bars scroll.
            MouseArea {
                parent: lines
                anchors.fill: parent
                anchors.rightMargin: lines.ScrollBar.vertical.visible ? lines.ScrollBar.vertical.width : 0
                anchors.bottomMargin: lines.ScrollBar.horizontal.visible ? lines.ScrollBar.horizontal.height : 0
                preventStealing: true
                cursorShape: Qt.IBeamCursor
                onPressed: (mouse) => {
                    lines.forceActiveFocus()
                    const at = lines.place(mouse.x, mouse.y)
                    code.press(at.row, at.column)
                }
                onPositionChanged: (mouse) => {
                    const at = lines.place(mouse.x, mouse.y)
                    code.extend(at.row, at.column)
                }
            }
        }
    }
}
