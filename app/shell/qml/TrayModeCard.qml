import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The card that asks before a restriction mode is switched on; Return confirms, Escape cancels.
ToneFill {
    id: root
    required property var model
    required property var card

    implicitHeight: content.implicitHeight + 20
    tone: Tone.Surface
    border.width: 1
    outline: card.fill
    // The panel's keys, while this card is the open one.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible
        onActivated: root.model.confirmMode()
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.visible
        onActivated: root.model.cancelMode()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            ToneText {
                objectName: "menuModeCardTitle"
                Layout.fillWidth: true
                text: root.card.title
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
                tone: Tone.Primary
                wrapMode: Text.Wrap
            }
            ToneText {
                Layout.fillWidth: true
                text: root.card.text
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item { Layout.fillWidth: true }
            SquareButton {
                objectName: "menuModeCancel"
                kind: SquareButtonStyle.Normal
                text: root.card.cancelTitle
                onClicked: root.model.cancelMode()
            }
            ToneFill {
                objectName: "menuModeConfirm"
                implicitWidth: confirmText.implicitWidth + 20
                implicitHeight: confirmText.implicitHeight + 6
                tone: root.card.fill
                opacity: confirmArea.pressed ? 0.8 : 1
                Accessible.role: Accessible.Button
                Accessible.name: root.card.confirmTitle
                Accessible.onPressAction: root.model.confirmMode()
                ToneText {
                    id: confirmText
                    anchors.centerIn: parent
                    text: root.card.confirmTitle
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                    tone: root.card.confirmInk
                }
                MouseArea {
                    id: confirmArea
                    anchors.fill: parent
                    onClicked: root.model.confirmMode()
                }
            }
        }
    }
}
