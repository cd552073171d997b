import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The raw-capture ports: a field for the list and one chip per decodable protocol that adds or
// removes its well-known port, with what raw capture records.
ColumnLayout {
    id: root
    required property string text
    required property string label
    required property string prompt
    required property string hint
    // Each { port, label, on, help }.
    required property var chips
    signal edited(string text)
    signal toggled(int port)

    spacing: 4

    RowLayout {
        spacing: 8
        ToneText {
            text: root.label
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
        }
        WellField {
            objectName: "rawPortsField"
            Layout.preferredWidth: 140
            label: root.label
            text: root.text
            prompt: root.prompt
            mono: true
            onEdited: text => root.edited(text)
        }
        Row {
            spacing: 6
            Repeater {
                model: root.chips
                delegate: ToneFill {
                    id: chip
                    required property var model
                    objectName: "rawChip" + chip.model.port
                    width: chipText.implicitWidth + 14
                    height: chipText.implicitHeight + 6
                    tone: chip.model.fill
                    border.width: 1
                    outline: chip.model.outline
                    Accessible.role: Accessible.Button
                    Accessible.name: chip.model.label
                    Accessible.checked: chip.model.on
                    ToneText {
                        id: chipText
                        anchors.centerIn: parent
                        text: chip.model.label
                        textFormat: Text.PlainText
                        tone: chip.model.ink
                        font.pixelSize: Fonts.footnote
                        font.weight: chip.model.on ? Font.Medium : Font.Normal
                    }
                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.toggled(chip.model.port)
                    }
                    ToolTip.visible: chipArea.containsMouse
                    ToolTip.text: chip.model.help
                }
            }
        }
    }
    ToneText {
        Layout.fillWidth: true
        text: root.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
    }
}
