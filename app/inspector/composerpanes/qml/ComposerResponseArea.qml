import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerpanes

// Under the request editor: the response pane for an HTTP or GraphQL draft, the WebSocket log for
// a WebSocket draft, nothing for gRPC.
ToneFill {
    id: area
    required property var model

    objectName: "composerResponseArea"
    tone: Tone.Surface

    ComposerResponsePane {
        anchors.fill: parent
        visible: area.model.shows === ComposerResponseAreaModel.Pane
        model: area.model.pane
    }
    WebSocketLog {
        anchors.fill: parent
        visible: area.model.shows === ComposerResponseAreaModel.WebSocketLog
        model: area.model.webSocket
    }
}
