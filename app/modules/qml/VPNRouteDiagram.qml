import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Corvane.Kit
import Corvane.Modules

// The route from this computer through the tunnel to the Internet: three boxes joined by two
// links, drawn alike, spoken as one sentence. Where the pane is too narrow for the three side by
// side, they stand one above the other.
GridLayout {
    id: diagram
    required property VPNKillSwitchDetailModel model
    readonly property real rowWidth: computerBox.implicitWidth + tunnelBox.implicitWidth + internetBox.implicitWidth + 48
    readonly property bool stacked: width < rowWidth

    objectName: "routeDiagram"
    columns: stacked ? 1 : 5
    rowSpacing: 0
    columnSpacing: 0
    Layout.minimumWidth: 0
    Layout.maximumWidth: 620
    Accessible.role: Accessible.Graphic
    Accessible.name: model.diagramSummary

    component RouteNode: ToneFill {
        id: box
        required property var node
        required property string nodeName
        objectName: nodeName
        Layout.minimumWidth: 104
        // The three boxes share the tallest one's height, and the column's width when stacked.
        Layout.fillHeight: !diagram.stacked
        Layout.fillWidth: diagram.stacked
        implicitWidth: Math.max(104, content.implicitWidth + 28)
        implicitHeight: content.implicitHeight + 20
        tone: Tone.Well
        border.width: 1
        outline: box.node.border
        Accessible.ignored: true
        ColumnLayout {
            id: content
            anchors.centerIn: parent
            spacing: 2
            ToneSymbol {
                Layout.alignment: Qt.AlignHCenter
                visible: box.node.symbolShown
                name: box.node.symbol
                size: Fonts.caption + 1
                tone: box.node.tone
            }
            ToneText {
                objectName: box.nodeName + "Title"
                Layout.alignment: Qt.AlignHCenter
                text: box.node.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                tone: box.node.tone
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            ToneText {
                objectName: box.nodeName + "Detail"
                Layout.alignment: Qt.AlignHCenter
                text: box.node.detail
                textFormat: Text.PlainText
                maximumLineCount: 1
                tone: Tone.Secondary
                font.pixelSize: Fonts.footnote
                font.family: Fonts.family(box.node.monospaced)
            }
        }
    }

    component RouteLink: Shape {
        id: line
        Layout.fillWidth: true
        Layout.minimumWidth: 24
        implicitHeight: diagram.stacked ? 14 : 4
        Accessible.ignored: true
        ToneColor {
            id: linkInk
            tone: diagram.model.linkTone
        }
        ShapePath {
            strokeWidth: 2
            strokeColor: linkInk.color
            fillColor: "transparent"
            strokeStyle: diagram.model.linkStrokeStyle
            dashPattern: diagram.model.linkDashPattern
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            // Across at half the height, or down the middle when the boxes are stacked.
            startX: diagram.stacked ? line.width / 2 : 0
            startY: diagram.stacked ? 0 : line.height / 2
            PathLine {
                x: diagram.stacked ? line.width / 2 : line.width
                y: diagram.stacked ? line.height : line.height / 2
            }
        }
    }

    RouteNode { id: computerBox; node: diagram.model.computerNode; nodeName: "computerNode" }
    RouteLink { objectName: "firstLink" }
    RouteNode { id: tunnelBox; node: diagram.model.tunnelNode; nodeName: "tunnelNode" }
    RouteLink { objectName: "secondLink" }
    RouteNode { id: internetBox; node: diagram.model.internetNode; nodeName: "internetNode" }
}
