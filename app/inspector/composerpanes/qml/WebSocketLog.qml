import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Data
import Corvane.Inspector.Composerkit

// The WebSocket conversation: the connection's state, every message sent, received or noted with
// its time, the store's error while there are none, and the field that sends a text message.
ToneFill {
    id: log
    required property var model

    objectName: "composerWebSocketLog"
    tone: Tone.Surface

    ToneFill {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 38
        tone: Tone.Raised
        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            ToneText {
                anchors.verticalCenter: parent.verticalCenter
                text: log.model.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
                tone: Tone.Primary
            }
            InspectorStatusChip {
                objectName: "webSocketState"
                anchors.verticalCenter: parent.verticalCenter
                text: log.model.chipText
                tone: log.model.chipTone
            }
        }
        SquareButton {
            objectName: "webSocketClear"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            kind: SquareButtonStyle.Normal
            enabled: log.model.clearEnabled
            text: log.model.clearTitle
            onClicked: log.model.clear()
        }
    }
    Hairline {
        id: headerLine
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
    Item {
        id: error
        anchors.top: headerLine.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: log.model.errorShown ? errorText.implicitHeight : 0
        ToneText {
            id: errorText
            objectName: "webSocketError"
            width: parent.width
            visible: log.model.errorShown
            padding: 12
            wrapMode: Text.Wrap
            text: log.model.errorText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Red
        }
    }
    ListView {
        id: messages
        objectName: "webSocketMessages"
        anchors.top: error.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: inputLine.top
        clip: true
        model: log.model.messages
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        onCountChanged: if (count > 0) Qt.callLater(messages.positionViewAtEnd)

        delegate: Column {
            id: message
            required property string symbol
            required property int symbolTone
            required property string time
            required property string text
            required property int textTone
            width: messages.width
            Row {
                x: 12
                width: message.width - 24
                topPadding: 4
                bottomPadding: 4
                spacing: 10
                ToneSymbol {
                    y: 6
                    width: 14
                    name: message.symbol
                    size: 10
                    tone: message.symbolTone
                }
                ToneText {
                    id: timeText
                    text: message.time
                    textFormat: Text.PlainText
                    font: Fonts.fixedCaption
                    tone: Tone.Secondary
                }
                ToneTextEdit {
                    width: parent.width - 14 - timeText.width - 20
                    text: message.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    readOnly: true
                    selectByMouse: true
                    font: Fonts.fixedBody
                    tone: message.textTone
                }
            }
            ToneFill {
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }
    }
    Hairline {
        id: inputLine
        anchors.bottom: inputBar.top
        anchors.left: parent.left
        anchors.right: parent.right
    }
    Item {
        id: inputBar
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(send.height, field.height) + 20
        ScrollView {
            id: field
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - send.width - 28
            height: Math.min(Math.max(input.implicitHeight, 24), 5 * 16 + 8)
            TextArea {
                id: input
                objectName: "webSocketInput"
                placeholderText: log.model.placeholder
                text: log.model.message
                font: Fonts.fixedBody
                color: primaryInk.color
                wrapMode: TextEdit.Wrap
                background: null
                onTextChanged: if (text !== log.model.message) log.model.message = text
                Keys.onReturnPressed: (event) => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                    } else {
                        log.model.send()
                    }
                }
            }
        }
        SquareButton {
            id: send
            objectName: "webSocketSend"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            kind: SquareButtonStyle.Primary
            enabled: log.model.sendEnabled
            text: log.model.sendTitle
            onClicked: log.model.send()
        }
    }

    ToneColor { id: primaryInk; tone: Tone.Primary }
}
