import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A collection's variables sheet: the variables' table, scrolling, over a caption saying where
// they stand among the variables' sources.
Item {
    id: sheet
    required property var model

    Column {
        x: 14
        y: 14
        width: parent.width - 28
        height: parent.height - 28
        spacing: 10
        ScrollView {
            width: parent.width
            height: parent.height - caption.height - 10
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            contentWidth: availableWidth
            PairTable {
                objectName: "collectionVariables"
                // Clear of the scroll bar, which is always shown.
                width: parent.width - 14
                model: sheet.model.variables
            }
        }
        ToneText {
            id: caption
            width: parent.width
            text: sheet.model.caption
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
}
