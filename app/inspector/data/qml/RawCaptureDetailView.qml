import QtQuick
import Corvane.Kit

// The raw capture detail: the decoded conversation (Messages) and the captured stream frames
// with the answer an AI model streamed (Streams), and each direction's bytes (Hex). Rows and texts come from the model.
Item {
    id: view
    required property var model

    implicitWidth: 640
    implicitHeight: 420

    Row {
        id: header
        spacing: 12
        anchors.left: parent.left
        anchors.top: parent.top
        height: tabs.implicitHeight

        Text {
            objectName: "rawDetailTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: view.model.title
            font.pixelSize: Fonts.callout
            font.weight: Font.DemiBold
            color: Colors.text
        }
        SectionTabs {
            id: tabs
            objectName: "rawDetailTabs"
            items: [0, 1, 2]
            selection: view.model.tab
            title: item => view.model.tabTitles[item]
            onPicked: item => view.model.tab = item
        }
    }

    Text {
        objectName: "rawDetailComputing"
        visible: view.model.computing
        anchors.top: header.bottom
        anchors.topMargin: 16
        text: view.model.computingText
        font.pixelSize: Fonts.body
        color: Colors.secondaryText
    }

    ListView {
        id: messages
        objectName: "rawDetailMessages"
        visible: view.model.tab === 0 && !view.model.computing
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 2
        model: view.model.messages
        currentIndex: -1
        // Rows are made as they scroll into view; a capture holds tens of thousands.
        reuseItems: true
        highlightFollowsCurrentItem: false
        delegate: Rectangle {
            id: message
            required property int index
            required property string direction
            required property string offset
            required property string text
            required property int tone
            required property bool note
            objectName: note ? "rawDetailNote" : "rawDetailMessage"
            width: messages.width
            height: messageRow.implicitHeight + 2
            color: messageLook.fill
            InteractionColors { id: messageLook; look: InteractionColors.CurrentRow; selected: message.ListView.isCurrentItem }
            Accessible.role: Accessible.StaticText
            Accessible.name: direction + " " + text
            Row {
                id: messageRow
                y: 1
                width: parent.width
                spacing: 8
                Text {
                    width: 44
                    text: message.direction
                    font.pixelSize: Fonts.caption
                    color: Colors.secondaryText
                }
                Text {
                    width: 64
                    text: message.offset
                    font.pixelSize: Fonts.caption
                    font.family: "monospace"
                    color: Colors.secondaryText
                }
                Text {
                    width: parent.width - 44 - 64 - 16
                    text: message.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Fonts.body
                    font.family: "monospace"
                    font.italic: message.note
                    color: Colors.toneColors[message.tone]
                }
            }
            TapHandler {
                onTapped: messages.currentIndex = message.index
            }
        }
    }

    Text {
        objectName: "rawDetailMessagesNotice"
        visible: view.model.tab === 0 && text.length > 0
        anchors.top: header.bottom
        anchors.topMargin: 16
        width: view.width
        wrapMode: Text.WordWrap
        text: view.model.messagesNotice
        font.pixelSize: Fonts.body
        color: Colors.secondaryText
    }

    ListView {
        id: frames
        objectName: "rawDetailFrames"
        visible: view.model.tab === 1 && !view.model.computing
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 2
        model: view.model.frames
        header: Column {
            width: frames.width
            bottomPadding: view.model.hasAnswer ? 10 : 0
            Rectangle {
                objectName: "rawDetailAnswer"
                visible: view.model.hasAnswer
                width: parent.width
                height: visible ? answer.implicitHeight + 20 : 0
                color: Colors.brandSurface
                border.color: Colors.brandHairline
                Column {
                    id: answer
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 6
                    Text {
                        objectName: "rawDetailAnswerTitle"
                        text: view.model.answerTitle
                        font.pixelSize: Fonts.caption
                        font.weight: Font.Medium
                        color: Colors.secondaryText
                    }
                    Text {
                        objectName: "rawDetailAnswerText"
                        width: parent.width
                        text: view.model.answerText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Fonts.callout
                        color: Colors.text
                    }
                }
            }
        }
        reuseItems: true
        delegate: Row {
            id: frame
            required property string direction
            required property string offset
            required property string summary
            required property string preview
            objectName: "rawDetailFrame"
            width: frames.width
            spacing: 8
            Text {
                width: 44
                text: frame.direction
                font.pixelSize: Fonts.caption
                color: Colors.secondaryText
            }
            Text {
                width: 64
                text: frame.offset
                font.pixelSize: Fonts.caption
                font.family: "monospace"
                color: Colors.secondaryText
            }
            Text {
                width: 150
                text: frame.summary
                elide: Text.ElideRight
                font.pixelSize: Fonts.body
                color: Colors.text
            }
            Text {
                width: parent.width - 44 - 64 - 150 - 24
                text: frame.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Fonts.body
                font.family: "monospace"
                color: Colors.secondaryText
            }
        }
    }

    Text {
        objectName: "rawDetailFramesNotice"
        visible: view.model.tab === 1 && text.length > 0
        anchors.top: header.bottom
        anchors.topMargin: 16
        text: view.model.framesNotice
        font.pixelSize: Fonts.body
        color: Colors.secondaryText
    }

    ListView {
        id: hex
        objectName: "rawDetailHex"
        visible: view.model.tab === 2 && !view.model.computing
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: view.model.hexLines
        reuseItems: true
        delegate: Item {
            id: hexRow
            required property bool heading
            required property string text
            required property int tone
            width: hex.width
            height: hexText.implicitHeight
            Text {
                id: hexText
                objectName: hexRow.heading ? "rawDetailHexHeading" : "rawDetailHexLine"
                width: parent.width
                topPadding: hexRow.heading ? 8 : 0
                bottomPadding: hexRow.heading ? 4 : 0
                text: hexRow.text
                textFormat: Text.PlainText
                font.pixelSize: hexRow.heading ? Fonts.caption : Fonts.body
                font.weight: hexRow.heading ? Font.Medium : Font.Normal
                font.family: hexRow.heading ? Qt.application.font.family : "monospace"
                color: Colors.toneColors[hexRow.tone]
            }
        }
    }

    Text {
        objectName: "rawDetailHexNotice"
        visible: view.model.tab === 2 && text.length > 0
        anchors.top: header.bottom
        anchors.topMargin: 16
        text: view.model.hexNotice
        font.pixelSize: Fonts.body
        color: Colors.secondaryText
    }
}
