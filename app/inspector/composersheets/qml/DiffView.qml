import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A line diff: an optional note, then one row per line (a "+" in green, a "-" in red, a space for
// a line in both, its text in the fixed-width font, marked rows on a faint tint), built only as
// they scroll into view; "Both are empty." for no lines.
ListView {
    id: diff
    // DiffLinesModel.
    required property var lines
    property string emptyNote: ""
    property string emptyText: ""
    property bool showsEmpty: false

    clip: true
    model: lines
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
    contentWidth: Math.max(width, widest + 50)
    flickableDirection: Flickable.AutoFlickIfNeeded
    // The widest row laid out so far: rows are made as they scroll in.
    property real widest: 0

    header: Column {
        width: diff.contentWidth
        ToneText {
            objectName: "diffNote"
            visible: diff.emptyNote.length > 0
            x: 10
            width: diff.width - 20
            topPadding: 10
            bottomPadding: 10
            wrapMode: Text.Wrap
            text: diff.emptyNote
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
        ToneText {
            objectName: "diffBothEmpty"
            visible: diff.showsEmpty
            x: 10
            topPadding: 10
            bottomPadding: 10
            text: diff.emptyText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
    }

    delegate: Item {
        id: row
        required property string sign
        required property string text
        required property int tone
        required property bool marked
        width: diff.contentWidth
        height: lineText.implicitHeight + 2
        ToneWash {
            anchors.fill: parent
            visible: row.marked
            tone: row.tone
            strength: 0.10
        }
        ToneText {
            id: signText
            x: 10
            y: 1
            width: 12
            horizontalAlignment: Text.AlignHCenter
            text: row.sign
            textFormat: Text.PlainText
            font: Fonts.fixedBody
            tone: row.tone
        }
        ToneTextEdit {
            id: lineText
            x: signText.x + signText.width + 8
            y: 1
            readOnly: true
            selectByMouse: true
            text: row.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.NoWrap
            font: Fonts.fixedBody
            tone: Tone.Primary
            Component.onCompleted: diff.widest = Math.max(diff.widest, x + implicitWidth)
        }
    }
}
