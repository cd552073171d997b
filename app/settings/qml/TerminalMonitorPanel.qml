import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings

// The terminal monitor module's panel: whether corvanectl is linked, Link Again, the command with
// its copy button and the installer's last error, then the picture of the tool's live table.
ColumnLayout {
    id: root
    required property TerminalMonitorModel model

    objectName: "terminalMonitorPanel"
    spacing: 18
    Component.onCompleted: root.model.shown()

    RowsPlate {
        objectName: "terminalStatusPlate"
        Layout.fillWidth: true
        edgeTone: root.model.edgeTone
        RowChrome {
            RowLayout {
                spacing: 10
                Item {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 20
                    Accessible.ignored: true
                    ToneSymbol {
                        anchors.centerIn: parent
                        name: root.model.symbol
                        size: 18
                        tone: root.model.symbolTone
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    ToneText {
                        objectName: "terminalTitle"
                        Layout.fillWidth: true
                        text: root.model.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "terminalDetail"
                        Layout.fillWidth: true
                        text: root.model.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                    }
                }
                SquareButton {
                    objectName: "linkAgainButton"
                    visible: root.model.offersLinkAgain
                    text: SettingsTexts.t.linkAgain
                    kind: SquareButtonStyle.Primary
                    onClicked: root.model.linkAgain()
                }
            }
        }
        RowChrome {
            visible: root.model.linked
            RowLayout {
                spacing: 10
                ToneTextEdit {
                    objectName: "terminalCommand"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    text: "$ " + root.model.command
                    textFormat: TextEdit.PlainText
                    tone: Tone.Primary
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.callout
                }
                SquareButton {
                    objectName: "copyCommandButton"
                    text: root.model.copyTitle
                    kind: SquareButtonStyle.Normal
                    Accessible.name: root.model.copyLabel
                    onClicked: root.model.copyCommand()
                }
            }
        }
        RowChrome {
            visible: root.model.errorText.length > 0
            ToneText {
                objectName: "terminalError"
                width: parent ? parent.width : implicitWidth
                text: root.model.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Amber
                font.pixelSize: Fonts.body
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        RowLayout {
            spacing: 8
            CapLabel { text: root.model.previewCaption }
            ToneText {
                text: root.model.previewNote
                textFormat: Text.PlainText
                tone: Tone.Tertiary
                font.pixelSize: Fonts.caption
            }
        }
        TerminalIllustration {
            Layout.fillWidth: true
            model: root.model
        }
    }
}
