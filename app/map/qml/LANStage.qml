import QtQuick
import QtQuick.Shapes
import Corvane.Kit
import Corvane.Map

// The local-network diagram: this computer in the centre, the devices on an ellipse around it,
// the links of those that had traffic with their marching dashes and program plates, and the
// gateway's uplink. Everything it draws, and where, comes from its model in the 1000 by 620
// design space; it only scales that space into the view and hands the pointer back.
Item {
    id: root
    required property LANStageModel model
    readonly property var ink: model.ink

    onWidthChanged: model.resize(width, height)
    onHeightChanged: model.resize(width, height)
    Component.onCompleted: model.resize(width, height)

    Accessible.role: Accessible.Graphic
    Accessible.name: model.accessibleName
    Accessible.description: model.accessibleValue

    component MonoText: Text {
        textFormat: Text.PlainText
        font.family: Fonts.monospace
        font.pixelSize: Fonts.caption
        Accessible.ignored: true
    }

    Item {
        id: design
        width: 1000
        height: 620
        x: root.model.offsetX
        y: root.model.offsetY
        transformOrigin: Item.TopLeft
        scale: root.model.scale

        // The rings: half way out, and the nodes' own ellipse.
        Shape {
            anchors.fill: parent
            Accessible.ignored: true
            ShapePath {
                strokeColor: root.model.ringColor
                strokeWidth: 1
                fillColor: "transparent"
                strokeStyle: ShapePath.DashLine
                dashPattern: root.model.ringDash
                capStyle: ShapePath.FlatCap
                startX: 500 + 171.6
                startY: 318
                PathAngleArc { centerX: 500; centerY: 318; radiusX: 171.6; radiusY: 108.16; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: root.model.ringColor
                strokeWidth: 1
                fillColor: "transparent"
                strokeStyle: ShapePath.DashLine
                dashPattern: root.model.ringDash
                capStyle: ShapePath.FlatCap
                startX: 500 + 330
                startY: 318
                PathAngleArc { centerX: 500; centerY: 318; radiusX: 330; radiusY: 208; startAngle: 0; sweepAngle: 360 }
            }
        }

        // Under the uplink's text, where no node reaches: with many nodes the second one sits
        // at the top right.
        MonoText {
            objectName: "lanSubnetLabel"
            visible: text.length > 0
            x: 510
            y: 48
            text: root.model.subnetLabel
            color: root.ink.textTertiary
        }

        Repeater {
            objectName: "lanLinks"
            model: root.model.links
            delegate: Item {
                id: link
                required property var model
                anchors.fill: parent
                opacity: link.model.opacity
                readonly property real offset: link.model.verdict === 0 ? root.model.allowOffset
                                               : link.model.verdict === 2 ? root.model.askOffset : 0
                // The neon look's glow under the link.
                Shape {
                    anchors.fill: parent
                    visible: root.model.glow
                    Accessible.ignored: true
                    ShapePath {
                        strokeColor: root.ink.neon
                        strokeWidth: 3.5
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        startX: link.model.sx
                        startY: link.model.sy
                        PathLine { x: link.model.ex; y: link.model.ey }
                    }
                }
                Shape {
                    anchors.fill: parent
                    Accessible.ignored: true
                    ShapePath {
                        strokeColor: link.model.trackColor
                        strokeWidth: 1.3
                        fillColor: "transparent"
                        capStyle: ShapePath.FlatCap
                        startX: link.model.sx
                        startY: link.model.sy
                        PathLine { x: link.model.ex; y: link.model.ey }
                    }
                    ShapePath {
                        strokeColor: link.model.color
                        strokeWidth: 1.8
                        fillColor: "transparent"
                        capStyle: ShapePath.FlatCap
                        strokeStyle: ShapePath.DashLine
                        dashPattern: link.model.dash
                        dashOffset: link.offset
                        startX: link.model.sx
                        startY: link.model.sy
                        PathLine { x: link.model.ex; y: link.model.ey }
                    }
                }
                // A denied link's cross.
                Shape {
                    anchors.fill: parent
                    visible: link.model.cross
                    Accessible.ignored: true
                    ShapePath {
                        strokeColor: root.ink.red
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.FlatCap
                        startX: link.model.cx - 5
                        startY: link.model.cy - 5
                        PathLine { x: link.model.cx + 5; y: link.model.cy + 5 }
                        PathMove { x: link.model.cx + 5; y: link.model.cy - 5 }
                        PathLine { x: link.model.cx - 5; y: link.model.cy + 5 }
                    }
                }
                Rectangle {
                    width: Math.min(plateText.implicitWidth, 400) + 14
                    height: 18
                    x: link.model.lx - width / 2
                    y: link.model.ly - height / 2
                    color: root.ink.background
                    border.width: 1
                    border.color: link.model.plateBorder
                    MonoText {
                        id: plateText
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, 400)
                        elide: Text.ElideMiddle
                        text: link.model.label
                        color: root.ink.text
                    }
                }
            }
        }

        Repeater {
            objectName: "lanNodes"
            model: root.model.nodes
            delegate: Item {
                id: node
                required property var model
                anchors.fill: parent
                opacity: node.model.opacity
                Rectangle {
                    x: node.model.x - 23
                    y: node.model.y - 23
                    width: 46
                    height: 46
                    color: node.model.fill
                    border.width: node.model.dashed ? 0 : 1
                    border.color: node.model.outline
                }
                Shape {
                    visible: node.model.dashed
                    x: node.model.x - 23
                    y: node.model.y - 23
                    width: 46
                    height: 46
                    Accessible.ignored: true
                    ShapePath {
                        strokeColor: node.model.outline
                        strokeWidth: 1
                        fillColor: "transparent"
                        strokeStyle: ShapePath.DashLine
                        dashPattern: [3, 3]
                        capStyle: ShapePath.FlatCap
                        startX: 0.5
                        startY: 0.5
                        PathLine { x: 45.5; y: 0.5 }
                        PathLine { x: 45.5; y: 45.5 }
                        PathLine { x: 0.5; y: 45.5 }
                        PathLine { x: 0.5; y: 0.5 }
                    }
                }
                SymbolImage {
                    x: node.model.x - 11
                    y: node.model.y - 11
                    name: node.model.symbol
                    size: 22
                    color: root.ink.textSecondary
                    Accessible.ignored: true
                }
                Rectangle {
                    visible: node.model.marker
                    x: node.model.x + 19 - width / 2
                    y: node.model.y - 23 - height / 2
                    width: 7.07
                    height: 7.07
                    rotation: 45
                    color: node.model.markerColor
                }
                Column {
                    readonly property int side: node.model.side
                    x: side === 0 ? node.model.x + 32
                       : side === 1 ? node.model.x - 32 - width : node.model.x - width / 2
                    y: side === 2 ? node.model.y + 30 : node.model.y + 2 - title.height
                    spacing: side === 2 ? 16 - title.height : 2
                    Text {
                        id: title
                        anchors.right: parent.side === 1 ? parent.right : undefined
                        anchors.horizontalCenter: parent.side === 2 ? parent.horizontalCenter : undefined
                        text: node.model.title
                        textFormat: Text.PlainText
                        color: root.ink.text
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                        Accessible.ignored: true
                    }
                    MonoText {
                        anchors.right: parent.side === 1 ? parent.right : undefined
                        anchors.horizontalCenter: parent.side === 2 ? parent.horizontalCenter : undefined
                        text: node.model.subtitle
                        color: root.ink.textSecondary
                    }
                }
            }
        }

        Item {
            objectName: "lanUplink"
            visible: root.model.uplink
            anchors.fill: parent
            Shape {
                anchors.fill: parent
                Accessible.ignored: true
                ShapePath {
                    strokeColor: root.ink.uplink
                    strokeWidth: 1
                    fillColor: "transparent"
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [2, 5]
                    capStyle: ShapePath.FlatCap
                    startX: 500
                    startY: 87
                    PathLine { x: 500; y: 26 }
                }
            }
            MonoText {
                x: 510
                y: 34 - height / 2
                text: root.model.uplinkText
                color: root.ink.textTertiary
            }
        }

        // This computer, last and on top.
        Rectangle {
            x: 466
            y: 284
            width: 68
            height: 68
            color: root.ink.raised
            border.width: 1
            border.color: root.model.homeOutline
        }
        SymbolImage {
            x: 482 + 4
            y: 292
            name: "laptopcomputer"
            size: 28
            color: root.ink.text
            Accessible.ignored: true
        }
        MonoText {
            visible: text.length > 0
            anchors.horizontalCenter: parent.left
            anchors.horizontalCenterOffset: 500
            y: 336 - height / 2
            text: root.model.addressTail
            color: root.ink.textSecondary
            font.pixelSize: Fonts.footnote
        }
        Rectangle {
            // Wide enough for its name, never narrower than the tile.
            width: Math.max(68, homeTitle.implicitWidth + 12)
            height: 20
            x: 500 - width / 2
            y: 358
            color: root.ink.panel
            Text {
                id: homeTitle
                anchors.centerIn: parent
                text: root.model.homeTitle
                textFormat: Text.PlainText
                color: root.ink.text
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
                Accessible.ignored: true
            }
        }
    }

    MouseArea {
        objectName: "lanStagePointer"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onPositionChanged: mouse => root.model.hoverAt(mouse.x, mouse.y)
        onExited: root.model.leave()
        onClicked: mouse => root.model.tapAt(mouse.x, mouse.y)
    }
}
