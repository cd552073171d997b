import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Panes
import Corvane.Inspector.Data
import Corvane.Inspector.Streams

// The captured response of one session: a title row with its status chip, the protocol's tabs and
// the duration, then the selected tab's view, or a note while there is no response. The stream
// tabs show the stream's frame list with its controls, or its assembled text.
ToneFill {
    id: pane
    required property var model

    tone: Tone.Surface
    implicitWidth: 420
    implicitHeight: 480

    PaneHeader {
        id: header
        objectName: "responseHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: pane.model.title

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            InspectorStatusChip {
                objectName: "responseChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: pane.model.chipText
                tone: pane.model.chipTone
            }
            PaneTabs {
                objectName: "responseTabs"
                anchors.verticalCenter: parent.verticalCenter
                tabs: pane.model.tabs
                selection: pane.model.tab
                onPicked: (tab) => pane.model.selectTab(tab)
            }
        }
        ToneText {
            objectName: "responseDuration"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: pane.model.durationText
            textFormat: Text.PlainText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
    Item {
        id: content
        objectName: "responseContent"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: pane.model.hasResponse

        HeaderList {
            objectName: "responseHeaders"
            anchors.fill: parent
            visible: pane.model.content === ResponsePaneModel.HeadersContent
            model: pane.model.headers
        }
        BodyView {
            objectName: "responseBody"
            anchors.fill: parent
            visible: pane.model.content === ResponsePaneModel.BodyContent
            model: pane.model.body
        }
        RawView {
            objectName: "responseRaw"
            anchors.fill: parent
            visible: pane.model.content === ResponsePaneModel.RawContent
            model: pane.model.raw
        }
        StreamFrameList {
            objectName: "responseFrames"
            anchors.fill: parent
            visible: pane.model.content === ResponsePaneModel.FramesContent
            model: pane.model.frames
        }
        StreamAssembledView {
            objectName: "responseAssembled"
            anchors.fill: parent
            visible: pane.model.content === ResponsePaneModel.AssembledContent
            model: pane.model.assembled
        }
    }
    Column {
        objectName: "responseMissing"
        anchors.centerIn: parent
        visible: !pane.model.hasResponse
        spacing: 6
        ToneText {
            objectName: "responseMissingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: pane.model.missingText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.callout
            tone: Tone.Primary
        }
        ToneText {
            objectName: "responseFailure"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: pane.model.failureText
            textFormat: Text.PlainText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.caption
            tone: Tone.Red
        }
    }
}
