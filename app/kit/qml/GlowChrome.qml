import QtQuick
import Corvane.Kit

// Dresses a label as a glow control: callout type in the chrome's label colour, the metrics'
// padding, the inner glow behind it and a 2-point bar along the bottom while on. The label is
// `text`, with `symbol` before it when given. The whole padded rectangle tracks the pointer; state
// changes fade over 0.12 s.
Item {
    id: chrome
    required property int tone
    required property bool isOn
    required property int metrics
    property string text: ""
    property string symbol: ""
    readonly property bool hovering: hover.hovered
    readonly property color labelColor: style.labelColor
    readonly property real labelFontSize: Fonts.body
    readonly property real pressedOpacity: style.pressedOpacity

    // Whole points, so the glow's picture covers the control to its edges.
    implicitWidth: Math.ceil(label.implicitWidth) + 2 * style.paddingHorizontal
    implicitHeight: Math.ceil(label.implicitHeight) + 2 * style.paddingVertical

    GlowChromeStyle {
        id: style
        tint: chrome.tone
        metrics: chrome.metrics
        isOn: chrome.isOn
        hovering: chrome.hovering
    }
    InnerGlow {
        objectName: "glowChromeGlow"
        anchors.fill: parent
        color: style.glowColor
        radius: style.glowRadius
        Behavior on color { ColorAnimation { duration: style.animationDuration; easing.type: Easing.OutCubic } }
    }
    Row {
        id: label
        x: style.paddingHorizontal
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: chrome.symbol.length > 0
            name: chrome.symbol
            color: style.labelColor
            size: 13
        }
        Text {
            objectName: "glowChromeText"
            anchors.verticalCenter: parent.verticalCenter
            visible: chrome.text.length > 0
            text: chrome.text
            textFormat: Text.PlainText
            color: style.labelColor
            font.pixelSize: chrome.labelFontSize
            font.weight: Font.Medium
            Behavior on color { ColorAnimation { duration: style.animationDuration; easing.type: Easing.OutCubic } }
        }
    }
    Rectangle {
        objectName: "glowChromeBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 2
        color: style.barColor
        Behavior on color { ColorAnimation { duration: style.animationDuration; easing.type: Easing.OutCubic } }
    }
    HoverHandler {
        id: hover
    }
}
