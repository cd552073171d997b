import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The server-sent events of a response, one row each (time, name when it has one, data), built
// only as they scroll into view; a growing list keeps its newest row in view.
ListView {
    id: events
    required property var rows

    objectName: "composerEventList"
    clip: true
    model: events.rows
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
    onCountChanged: if (count > 0) Qt.callLater(events.positionViewAtEnd)

    delegate: Column {
        id: event
        required property string time
        required property string name
        required property bool hasName
        required property string payload
        width: events.width
        Row {
            x: 12
            width: event.width - 24
            topPadding: 4
            bottomPadding: 4
            spacing: 10
            ToneText {
                id: timeText
                text: event.time
                textFormat: Text.PlainText
                font: Fonts.fixedCaption
                tone: Tone.Secondary
            }
            ToneText {
                id: nameText
                visible: event.hasName
                width: Math.max(70, implicitWidth)
                text: event.name
                textFormat: Text.PlainText
                font: Fonts.fixedCaption
                tone: Tone.Accent
            }
            ToneTextEdit {
                width: parent.width - timeText.width - (nameText.visible ? nameText.width + 10 : 0) - 10
                text: event.payload
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                readOnly: true
                selectByMouse: true
                font: Fonts.fixedBody
                tone: Tone.Primary
            }
        }
        ToneFill {
            width: parent.width
            height: 1
            tone: Tone.Hairline
        }
    }
}
