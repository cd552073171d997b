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
            font.pixelSize: 13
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
        font.pixelSize: 12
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
        delegate: Row {
            required property var modelData
            objectName: modelData.note ? "rawDetailNote" : "rawDetailMessage"
            width: messages.width
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: modelData.direction + " " + modelData.text
            Text {
                width: 44
                text: modelData.direction
                font.pixelSize: 11
                color: Colors.secondaryText
            }
            Text {
                width: 64
                text: modelData.offset
                font.pixelSize: 11
                font.family: "monospace"
                color: Colors.secondaryText
            }
            Text {
                width: parent.width - 44 - 64 - 16
                text: modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                font.family: "monospace"
                font.italic: modelData.note
                color: Colors.toneColors[modelData.tone]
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
        font.pixelSize: 12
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
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Colors.secondaryText
                    }
                    Text {
                        objectName: "rawDetailAnswerText"
                        width: parent.width
                        text: view.model.answerText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 13
                        color: Colors.text
                    }
                }
            }
        }
        delegate: Row {
            required property var modelData
            objectName: "rawDetailFrame"
            width: frames.width
            spacing: 8
            Text {
                width: 44
                text: modelData.direction
                font.pixelSize: 11
                color: Colors.secondaryText
            }
            Text {
                width: 64
                text: modelData.offset
                font.pixelSize: 11
                font.family: "monospace"
                color: Colors.secondaryText
            }
            Text {
                width: 150
                text: modelData.summary
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Colors.text
            }
            Text {
                width: parent.width - 44 - 64 - 150 - 24
                text: modelData.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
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
        font.pixelSize: 12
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
        delegate: Text {
            required property var modelData
            objectName: modelData.heading ? "rawDetailHexHeading" : "rawDetailHexLine"
            width: hex.width
            topPadding: modelData.heading ? 8 : 0
            bottomPadding: modelData.heading ? 4 : 0
            text: modelData.text
            textFormat: Text.PlainText
            font.pixelSize: modelData.heading ? 11 : 12
            font.weight: modelData.heading ? Font.Medium : Font.Normal
            font.family: modelData.heading ? Qt.application.font.family : "monospace"
            color: modelData.heading ? Colors.secondaryText : Colors.text
        }
    }

    Text {
        objectName: "rawDetailHexNotice"
        visible: view.model.tab === 2 && text.length > 0
        anchors.top: header.bottom
        anchors.topMargin: 16
        text: view.model.hexNotice
        font.pixelSize: 12
        color: Colors.secondaryText
    }
}
