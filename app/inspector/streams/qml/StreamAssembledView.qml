import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A whole stream as one text: a header bar naming what was joined (and the frames dropped before
// it, and "streaming" while it runs), then the text, selectable for copying.
ToneFill {
    id: assembled
    required property var model

    implicitWidth: 640
    implicitHeight: 360
    tone: Tone.Surface

    BusyIndicator {
        objectName: "assembledSpinner"
        visible: assembled.model.content === 0
        running: visible
        width: 20
        height: 20
        anchors.centerIn: parent
    }
    ToneText {
        objectName: "assembledLoading"
        visible: assembled.model.content === 1
        anchors.centerIn: parent
        text: assembled.model.loadingText
        textFormat: Text.PlainText
        font.pixelSize: Fonts.callout
        tone: Tone.Secondary
    }

    Column {
        id: top
        visible: assembled.model.content === 2
        width: parent.width

        ToneFill {
            objectName: "assembledHeader"
            width: parent.width
            height: header.implicitHeight + 8
            tone: Tone.Raised
            Row {
                id: header
                x: 12
                y: 4
                width: parent.width - 24
                spacing: 8
                ToneText {
                    objectName: "assembledTitle"
                    text: assembled.model.title
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                }
                ToneText {
                    objectName: "assembledDropped"
                    visible: text.length > 0
                    text: assembled.model.droppedText
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.PlateAmber
                }
            }
            ToneText {
                objectName: "assembledStreaming"
                visible: assembled.model.streaming
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: 4
                text: assembled.model.streamingText
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                tone: Tone.PlateAmber
            }
        }
        Hairline {
            width: parent.width
            tone: Tone.Hairline
        }
    }

    Flickable {
        id: scroller
        visible: assembled.model.content === 2
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        ToneTextEdit {
            id: body
            objectName: "assembledText"
            x: 12
            y: 12
            width: scroller.width - 24
            text: assembled.model.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: Fonts.monospace
            font.pixelSize: Fonts.body
            tone: assembled.model.textTone
        }
    }
}
