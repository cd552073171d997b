import QtQuick
import QtQuick.Controls
import Corvane.Kit

// How surely a use was tied to its program: a small outlined tag with a symbol, and why on hover.
Rectangle {
    id: tag
    required property string symbol
    required property string label
    required property int tone
    required property string help
    required property string accessibleName
    readonly property color ink: inkTone.color

    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 4
    color: "transparent"
    border.width: 1
    border.color: edge.color
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName
    ToolTip.visible: hover.hovered
    ToolTip.text: help
    HoverHandler { id: hover }
    ToneColor {
        id: inkTone
        tone: tag.tone
    }
    FadedTone { id: edge; tone: tag.tone; alpha: 0.5 }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        ToneSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: tag.symbol
            size: 11
            tone: tag.tone
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: tag.label
            textFormat: Text.PlainText
            tone: tag.tone
            font.pixelSize: Fonts.caption
            font.weight: Font.Medium
        }
    }
}
