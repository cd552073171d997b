import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Detail
import Corvane.Inspector.Requests

// The Requests tab's toolbar items: the capture indicator, Pause/Resume (Ctrl+Space) and Clear
// (Ctrl+K), the HAR export of the shown rows and Set Up.
RowLayout {
    id: root
    required property RequestsWorkspaceModel model

    objectName: "requestsToolbar"
    spacing: 8

    Item {
        id: indicator
        objectName: "captureIndicator"
        implicitWidth: indicatorRow.implicitWidth
        implicitHeight: indicatorRow.implicitHeight
        Accessible.role: Accessible.StaticText
        Accessible.name: captureText.text + (pausedLabel.visible ? ", " + pausedLabel.text : "")
        Row {
            id: indicatorRow
            leftPadding: 8
            rightPadding: 8
            spacing: 6
            ToneFill {
                objectName: "captureMark"
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                tone: root.model.texts.captureMarkTone
                opacity: root.model.texts.capturing ? 1 : 0.5
            }
            ToneText {
                id: captureText
                objectName: "captureLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.texts.captureLabel
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
                tone: root.model.texts.captureLabelTone
            }
            ToneText {
                id: pausedLabel
                objectName: "pausedLabel"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.model.texts.paused
                text: root.model.texts.pausedText
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
        }
        MouseArea {
            id: indicatorArea
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        ToolTip.visible: indicatorArea.containsMouse
        ToolTip.text: root.model.texts.captureHelp
        ToolTip.delay: 600
    }
    Item { Layout.fillWidth: true }

    RequestsToolButton {
        objectName: "pauseButton"
        symbol: root.model.texts.pauseSymbol
        label: root.model.texts.pauseLabel
        help: root.model.texts.pauseHelp
        onActivated: root.model.togglePause()
    }
    RequestsToolButton {
        objectName: "clearButton"
        symbol: "trash"
        label: root.model.texts.clearLabel
        help: root.model.texts.clearHelp
        onActivated: root.model.clear()
    }
    HARExportButton {
        model: root.model.harExport
    }
    RequestsToolButton {
        objectName: "setupButton"
        symbol: "slider.horizontal.3"
        label: root.model.texts.setupLabel
        help: root.model.texts.setupHelp
        onActivated: root.model.openSetup()
    }

    Shortcut {
        objectName: "pauseShortcut"
        sequence: "Ctrl+Space"
        context: Qt.WindowShortcut
        enabled: root.visible
        onActivated: root.model.togglePause()
    }
    Shortcut {
        objectName: "clearShortcut"
        sequence: "Ctrl+K"
        context: Qt.WindowShortcut
        enabled: root.visible
        onActivated: root.model.clear()
    }
}
