import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// Monitor, Protect and Lockdown side by side, each with its name and what it does; the chosen one
// raised with a bar along its top. A click chooses that mode through the model.
ToneFill {
    id: root
    required property var model

    objectName: "guardModeCells"
    implicitHeight: cells.implicitHeight + 2
    tone: Tone.Well
    border.width: 1
    outline: Tone.Hairline
    Accessible.role: Accessible.Grouping
    Accessible.name: root.model.modesLabel

    // Equal cells as tall as the tallest, in a plain row: Qt 6.4's layouts can read a delegate a
    // rebuilding Repeater has freed.
    Row {
        id: cells
        x: 1
        y: 1
        width: parent.width - 2
        spacing: 0
        readonly property real cellHeight: {
            let tallest = 0
            for (let i = 0; i < children.length; ++i) tallest = Math.max(tallest, children[i].implicitHeight)
            return tallest
        }
        Repeater {
            id: cellsRepeater
            model: root.model.modes
            delegate: Rectangle {
                id: cell
                required property var modelData
                required property int index
                objectName: "guardMode-" + index
                width: cells.width / Math.max(1, cellsRepeater.count)
                height: cells.cellHeight
                implicitHeight: column.implicitHeight + 20
                color: cellLook.fill
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleName
                Accessible.selected: modelData.chosen
                ToneColor { id: barInk; tone: cell.modelData.barTone }
                InteractionColors { id: cellLook; look: InteractionColors.BarCard; selected: cell.modelData.chosen; tint: barInk.color }
                ToneFill {
                    visible: cell.index > 0
                    width: 1
                    height: parent.height
                    tone: Tone.Hairline
                }
                ToneFill {
                    visible: cell.modelData.chosen
                    width: parent.width
                    height: 2
                    tone: cell.modelData.barTone
                }
                ColumnLayout {
                    id: column
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 3
                    ToneText {
                        text: cell.modelData.name
                        textFormat: Text.PlainText
                        tone: cell.modelData.nameTone
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: cell.modelData.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.caption
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.chooseMode(cell.modelData.mode)
                }
            }
        }
    }
}
