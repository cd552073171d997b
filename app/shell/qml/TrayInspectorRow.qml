import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The panel's Inspector row, only while the Inspector captures: a hairline on top, the symbol,
// "Inspector is capturing" over the watched programs (one line, cut at its end), and "Open
// Inspector", on an amber wash with an amber bar along its leading edge.
ColumnLayout {
    id: root
    required property var model

    objectName: "menuInspectorRow"
    visible: root.model.shown
    spacing: 0

    Hairline { Layout.fillWidth: true }
    ToneFill {
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 16
        tone: Tone.AmberRow

        ToneFill {
            width: 3
            height: parent.height
            tone: Tone.AmberMark
        }
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8
            Item {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                ToneSymbol {
                    anchors.centerIn: parent
                    name: "doc.text.magnifyingglass"
                    size: 12
                    tone: Tone.AmberMark
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.accessibility
                ToneText {
                    objectName: "menuInspectorTitle"
                    Layout.fillWidth: true
                    text: root.model.title
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                    tone: Tone.Primary
                    elide: Text.ElideRight
                }
                ToneText {
                    objectName: "menuInspectorPrograms"
                    Layout.fillWidth: true
                    text: root.model.programs
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            SquareButton {
                objectName: "menuOpenInspectorButton"
                Layout.leftMargin: 8
                kind: SquareButtonStyle.Normal
                text: root.model.buttonTitle
                onClicked: root.model.openInspector()
                HoverHandler { id: buttonHover }
                ToolTip.visible: buttonHover.hovered
                ToolTip.text: root.model.buttonHelp
                ToolTip.delay: 600
            }
        }
    }
    Shortcut {
        sequence: root.model.shortcut
        enabled: root.model.shown
        context: Qt.WindowShortcut
        onActivated: root.model.openInspector()
    }
}
