import QtQuick
import QtQuick.Controls
import Corvane.Kit

// The strip over a request or response that holds secrets: the chip, the summary (every finding
// in its tooltip) and the button that shows the values once or masks them again.
ToneFill {
    id: banner
    required property var model

    implicitHeight: Math.max(chip.implicitHeight, summary.implicitHeight, button.implicitHeight) + 14
    tone: Tone.AmberWash

    SecretChip {
        id: chip
        objectName: "secretBannerChip"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: banner.model.chipText
        filled: true
        accessibleLabel: banner.model.chipAccessibleLabel
    }
    ToneText {
        id: summary
        objectName: "secretBannerMessage"
        anchors.left: chip.right
        anchors.leftMargin: 10
        anchors.right: button.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: banner.model.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: Fonts.body
        tone: Tone.Primary
        HoverHandler { id: summaryHover }
        ToolTip.visible: summaryHover.hovered
        ToolTip.text: banner.model.tooltip
    }
    ToneText {
        id: button
        objectName: "secretBannerButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: banner.model.buttonText
        textFormat: Text.PlainText
        font.pixelSize: Fonts.body
        font.underline: buttonHover.hovered
        tone: Tone.Accent
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.description: banner.model.buttonTooltip
        Accessible.onPressAction: banner.model.toggle()
        HoverHandler { id: buttonHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: banner.model.toggle() }
        ToolTip.visible: buttonHover.hovered
        ToolTip.text: banner.model.buttonTooltip
    }
    ToneFill {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        tone: Tone.AmberRule
    }
}
