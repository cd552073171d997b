import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A message written out as HTTP/1 text, as captured: start line, headers, a blank line, the body;
// a small progress mark in the corner while the body is on its way.
Item {
    id: raw
    required property var model

    Rectangle {
        anchors.fill: parent
        color: Colors.brandSurface
    }
    TextLinesList {
        objectName: "rawLines"
        anchors.fill: parent
        linesModel: raw.model.lines
    }
    Row {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        spacing: 8
        BusyIndicator {
            objectName: "rawProgress"
            width: 20
            height: 20
            visible: raw.model.loading || raw.model.working
            running: visible
        }
        SquareButton {
            objectName: "rawCopy"
            kind: SquareButtonStyle.Normal
            text: raw.model.copyTitle
            onClicked: raw.model.copy()
        }
    }
}
