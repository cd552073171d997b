import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The panel's top row: the protection state as a badge, its title and status line, and while
// prompts wait the button that brings them forward.
RowLayout {
    id: root
    required property var model

    objectName: "menuHeader"
    spacing: 11

    SquareBadge {
        objectName: "menuHeaderBadge"
        symbol: root.model.headerSymbol
        tone: root.model.badgeTone
        size: 34
        glyph: 18
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: title.text + ". " + line.text
        ToneText {
            id: title
            objectName: "menuBarStatusTitle"
            Layout.fillWidth: true
            text: root.model.statusTitle
            textFormat: Text.PlainText
            font.pixelSize: Fonts.title2
            font.weight: Font.Medium
            tone: root.model.titleTone
            elide: Text.ElideRight
        }
        ToneText {
            id: line
            objectName: "menuHeaderStatusLine"
            Layout.fillWidth: true
            text: root.model.statusLine
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
    Item {
        Layout.preferredWidth: 8
    }
    ToneFill {
        objectName: "menuBarWaitingRow"
        readonly property string waitingHelp: root.model.waitingHelp
        readonly property string accessibleName: root.model.waitingAccessibility
        visible: root.model.promptsWaiting
        implicitWidth: waitingRow.implicitWidth + 14
        implicitHeight: waitingRow.implicitHeight + 6
        tone: Tone.AmberTint
        outline: Tone.AmberMark
        border.width: 1
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.onPressAction: root.model.showWaitingPrompts()
        ToolTip.text: waitingHelp
        ToolTip.visible: waitingArea.containsMouse
        ToolTip.delay: 600
        Row {
            id: waitingRow
            anchors.centerIn: parent
            spacing: 5
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "questionmark"
                size: 12
                tone: Tone.Amber
                SequentialAnimation on opacity {
                    running: !Appearance.reduceMotion && root.model.promptsWaiting
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.35; duration: 700; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutQuad }
                }
            }
            ToneText {
                objectName: "menuBarWaitingText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.waitingText
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
                tone: Tone.Amber
            }
        }
        MouseArea {
            id: waitingArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.model.showWaitingPrompts()
        }
    }
}
