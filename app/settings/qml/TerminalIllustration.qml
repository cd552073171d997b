import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Settings

// The fixed picture of corvanectl's live table, in the terminal's own dark colours; it scrolls
// sideways rather than wrap when the panel is narrower.
ToneFill {
    id: root
    required property TerminalMonitorModel model

    objectName: "terminalIllustration"
    implicitHeight: lines.implicitHeight + 24
    tone: Tone.TerminalBackground
    border.width: 1
    outline: Tone.TerminalOutline
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: model.illustrationLabel

    Flickable {
        anchors.fill: parent
        anchors.margins: 1
        contentWidth: lines.implicitWidth + 28
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: lines
            x: 14
            y: 11
            spacing: 2
            Repeater {
                model: root.model.lines
                delegate: Row {
                    required property var modelData
                    Repeater {
                        model: parent.modelData
                        delegate: Text {
                            required property var modelData
                            text: modelData.text
                            textFormat: Text.PlainText
                            color: modelData.color
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.body
                        }
                    }
                }
            }
        }
    }
}
