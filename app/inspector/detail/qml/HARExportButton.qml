import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The toolbar's "Export HAR" button, with the small dialog that asks about secrets before the
// save dialog, the export's progress, and the alert after an export that failed or went without
// some bodies.
Item {
    id: root
    required property var model

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 8

        Rectangle {
            id: button
            objectName: "harExportButton"
            enabled: root.model.enabled
            implicitWidth: content.implicitWidth + 2 * look.paddingHorizontal
            implicitHeight: content.implicitHeight + 2 * look.paddingVertical
            color: look.fill
            border.width: 1
            border.color: look.border
            opacity: look.opacity
            Accessible.role: Accessible.Button
            Accessible.name: root.model.label
            Accessible.description: root.model.tooltip
            Accessible.onPressAction: if (enabled) root.model.start()

            SquareButtonStyle {
                id: look
                kind: SquareButtonStyle.Normal
                pressed: area.pressed
                enabled: button.enabled
            }
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.model.symbol
                    color: look.textColor
                    size: 13
                }
                Text {
                    objectName: "harExportLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.label
                    textFormat: Text.PlainText
                    color: look.textColor
                    font.pixelSize: Math.round(look.fontSize)
                    font.weight: look.medium ? Font.Medium : Font.Normal
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.model.start()
            }
            ToolTip.visible: area.containsMouse
            ToolTip.text: root.model.tooltip
        }

        ToneFill {
            id: track
            objectName: "harExportProgress"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.model.exporting
            width: 90
            height: 4
            tone: Tone.Well
            border.width: 1
            outline: Tone.Hairline
            clip: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.model.label
            readonly property bool indeterminate: root.model.progress < 0
            onIndeterminateChanged: if (!indeterminate) fill.x = 0
            ToneFill {
                id: fill
                height: parent.height
                tone: Tone.Accent
                width: track.indeterminate ? track.width * 0.3 : track.width * root.model.progress
                x: 0
                // While the bodies are fetched nobody knows how long it takes: a segment runs across.
                NumberAnimation on x {
                    running: track.visible && track.indeterminate
                    from: -fill.width
                    to: track.width
                    duration: 1200
                    loops: Animation.Infinite
                }
            }
        }
    }

    Dialog {
        id: ask
        objectName: "harExportDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 18
        closePolicy: Popup.CloseOnEscape
        visible: root.model.asking
        onRejected: root.model.cancel()
        Overlay.modal: ToneFill { tone: Tone.Scrim }
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 14
            ToneText {
                objectName: "harExportDialogTitle"
                text: root.model.dialogTitle
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
                tone: Tone.Primary
            }
            Row {
                id: includeRow
                objectName: "harExportIncludeSecrets"
                spacing: 8
                Accessible.role: Accessible.CheckBox
                Accessible.name: root.model.includeSecretsText
                Accessible.checked: root.model.includeSecrets
                Accessible.onToggleAction: root.model.includeSecrets = !root.model.includeSecrets
                ToneFill {
                    objectName: "harExportIncludeBox"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    tone: root.model.secretsBoxFill
                    border.width: 1
                    outline: root.model.secretsBoxOutline
                    ToneSymbol {
                        anchors.centerIn: parent
                        visible: root.model.includeSecrets
                        name: "checkmark"
                        size: 11
                        tone: Tone.White
                    }
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.includeSecretsText
                    font.pixelSize: Fonts.body
                    tone: Tone.Primary
                }
                TapHandler { onTapped: root.model.includeSecrets = !root.model.includeSecrets }
            }
            Row {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                SquareButton {
                    objectName: "harExportCancel"
                    kind: SquareButtonStyle.Normal
                    text: root.model.cancelText
                    onClicked: root.model.cancel()
                }
                SquareButton {
                    objectName: "harExportContinue"
                    kind: SquareButtonStyle.Primary
                    text: root.model.continueText
                    onClicked: root.model.confirm()
                }
            }
        }
    }

    Dialog {
        id: alert
        objectName: "harExportAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        padding: 18
        closePolicy: Popup.CloseOnEscape
        visible: root.model.alertShown
        onClosed: root.model.dismissAlert()
        Overlay.modal: ToneFill { tone: Tone.Scrim }
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 10
            ToneText {
                objectName: "harExportAlertTitle"
                Layout.fillWidth: true
                text: root.model.alertTitle
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
                tone: Tone.Primary
            }
            ToneText {
                objectName: "harExportAlertText"
                Layout.fillWidth: true
                text: root.model.alertText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
            SquareButton {
                objectName: "harExportAlertButton"
                Layout.alignment: Qt.AlignRight
                kind: SquareButtonStyle.Primary
                text: root.model.okText
                onClicked: root.model.dismissAlert()
            }
        }
    }
}
