import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A message written out as HTTP/1 text, as captured: start line, headers, a blank line, the body;
// a small progress mark in the corner while the body is on its way.
Item {
    id: raw
    required property var model

    ToneFill {
        anchors.fill: parent
        tone: Tone.Surface
    }
    TextLinesList {
        objectName: "rawLines"
        anchors.top: actions.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        topMargin: 0
        linesModel: raw.model.lines
    }
    // Above the text, so it never covers a line.
    Row {
        id: actions
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.rightMargin: 8
        height: 30
        spacing: 8
        BusyIndicator {
            objectName: "rawProgress"
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            visible: raw.model.loading || raw.model.working
            running: visible
        }
        SquareButton {
            objectName: "rawCopy"
            anchors.verticalCenter: parent.verticalCenter
            kind: SquareButtonStyle.Normal
            text: raw.model.copyTitle
            onClicked: raw.model.copy()
        }
    }
}
