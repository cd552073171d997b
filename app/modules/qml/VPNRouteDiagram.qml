import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Corvane.Kit
import Corvane.Modules

// The route from this computer through the tunnel to the Internet: three boxes joined by two
// links, drawn alike, spoken as one sentence.
RowLayout {
    id: diagram
    required property VPNKillSwitchDetailModel model

    objectName: "routeDiagram"
    spacing: 0
    Layout.maximumWidth: 620
    Accessible.role: Accessible.Graphic
    Accessible.name: model.diagramSummary

    component RouteNode: Rectangle {
        id: box
        required property var node
        required property string nodeName
        objectName: nodeName
        Layout.minimumWidth: 104
        // The three boxes share the tallest one's height.
        Layout.fillHeight: true
        implicitWidth: Math.max(104, content.implicitWidth + 28)
        implicitHeight: content.implicitHeight + 20
        color: Colors.brandWell
        border.width: 1
        border.color: Colors.toneColors[box.node.border]
        Accessible.ignored: true
        ColumnLayout {
            id: content
            anchors.centerIn: parent
            spacing: 2
            SymbolImage {
                Layout.alignment: Qt.AlignHCenter
                visible: box.node.symbolShown
                name: box.node.symbol
                size: Fonts.caption + 1
                color: Colors.toneColors[box.node.tone]
            }
            Text {
                objectName: box.nodeName + "Title"
                Layout.alignment: Qt.AlignHCenter
                text: box.node.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                color: Colors.toneColors[box.node.tone]
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            Text {
                objectName: box.nodeName + "Detail"
                Layout.alignment: Qt.AlignHCenter
                text: box.node.detail
                textFormat: Text.PlainText
                maximumLineCount: 1
                color: Colors.secondaryText
                font.pixelSize: Fonts.footnote
                font.family: box.node.monospaced ? Fonts.monospace : Qt.application.font.family
            }
        }
    }

    component RouteLink: Shape {
        id: line
        Layout.fillWidth: true
        Layout.minimumWidth: 24
        implicitHeight: 4
        Accessible.ignored: true
        ShapePath {
            strokeWidth: 2
            strokeColor: Colors.toneColors[diagram.model.linkTone]
            fillColor: "transparent"
            strokeStyle: diagram.model.linkStrokeStyle
            dashPattern: diagram.model.linkDashPattern
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            startX: 0
            startY: 2
            PathLine { x: line.width; y: 2 }
        }
    }

    RouteNode { node: diagram.model.computerNode; nodeName: "computerNode" }
    RouteLink { objectName: "firstLink" }
    RouteNode { node: diagram.model.tunnelNode; nodeName: "tunnelNode" }
    RouteLink { objectName: "secondLink" }
    RouteNode { node: diagram.model.internetNode; nodeName: "internetNode" }
}
