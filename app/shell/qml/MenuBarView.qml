import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The tray panel's content, as far as the shell fills it: the protection status, and the ways to
// the main window and out; while prompts wait, the row that brings the prompt forward; the pulse
// of the last half hour's flows.
Rectangle {
    id: root
    required property var model

    objectName: "menuBarView"
    implicitWidth: 320
    implicitHeight: content.implicitHeight + 32
    color: Colors.brandSurface

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            radius: 9
            color: Colors.toneColors[root.model.statusSymbolTone]
        }
        Text {
            objectName: "menuBarStatusTitle"
            Layout.fillWidth: true
            text: root.model.statusTitle
            font.pixelSize: Fonts.headline
            font.weight: Font.Medium
            color: Colors.text
        }
    }
    Rectangle {
        objectName: "menuBarWaitingRow"
        readonly property string waitingHelp: root.model.waitingHelp
        visible: root.model.promptsWaiting
        Layout.fillWidth: true
        implicitHeight: waitingText.implicitHeight + 10
        color: Colors.amberTint
        border.color: Colors.brandAmber
        border.width: 1
        Accessible.role: Accessible.Button
        Accessible.name: root.model.waitingTitle
        Accessible.onPressAction: root.model.showWaitingPrompts()
        ToolTip.text: waitingHelp
        ToolTip.visible: waitingArea.containsMouse
        ToolTip.delay: 600
        Text {
            id: waitingText
            objectName: "menuBarWaitingText"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            text: root.model.waitingTitle
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.callout
            font.weight: Font.Medium
            color: Colors.rulesAmber
        }
        MouseArea {
            id: waitingArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.model.showWaitingPrompts()
        }
    }
    ColumnLayout {
        objectName: "menuBarPulse"
        Layout.fillWidth: true
        spacing: 3
        PulseChart {
            objectName: "menuBarPulseChart"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            samples: root.model.pulse
            chartHeight: 36
        }
        RowLayout {
            Layout.fillWidth: true
            Accessible.ignored: true
            Text {
                text: root.model.pulseFrom
                font.pixelSize: Fonts.footnote
                color: Colors.tertiaryText
            }
            Item { Layout.fillWidth: true }
            Row {
                Text {
                    text: root.model.pulseAllowed
                    font.pixelSize: Fonts.footnote
                    color: Colors.tertiaryText
                }
                Text {
                    text: root.model.pulseBlocked
                    font.pixelSize: Fonts.footnote
                    color: Colors.brandRed
                }
                Text {
                    text: root.model.pulseSeparator
                    font.pixelSize: Fonts.footnote
                    color: Colors.tertiaryText
                }
                Text {
                    text: root.model.pulseAsked
                    font.pixelSize: Fonts.footnote
                    color: Colors.rulesAmber
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                text: root.model.pulseTo
                font.pixelSize: Fonts.footnote
                color: Colors.tertiaryText
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        SquareButton {
            objectName: "menuBarOpenButton"
            kind: SquareButtonStyle.Primary
            text: root.model.openTitle
            onClicked: root.model.openMainWindow()
        }
        Item { Layout.fillWidth: true }
        SquareButton {
            objectName: "menuBarQuitButton"
            kind: SquareButtonStyle.Normal
            text: root.model.quitTitle
            onClicked: root.model.quit()
        }
    }
    }
}
