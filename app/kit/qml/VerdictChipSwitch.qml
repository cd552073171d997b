import QtQuick
import QtQuick.Controls
import Corvane.Kit

// Changes a rule's action in place: allow, ask, deny in a row, the current one a chip, the others
// buttons that signal `changed` with their verdict. The caller shows the new verdict by setting
// `verdict`.
Row {
    id: chips
    required property int verdict
    // The chip the pointer is over; -1 for none.
    property int hovered: -1
    signal changed(int verdict)

    spacing: 3
    Accessible.role: Accessible.Grouping
    Accessible.name: KitTexts.verdictChipSwitchLabel()

    Repeater {
        model: VerdictCharts.chipSwitchOrder()
        delegate: Item {
            id: slot
            required property int modelData
            readonly property bool current: modelData === chips.verdict
            objectName: "chipSwitch" + modelData
            implicitWidth: current ? chip.implicitWidth : face.implicitWidth
            implicitHeight: current ? chip.implicitHeight : face.implicitHeight
            width: implicitWidth
            height: implicitHeight

            VerdictChip {
                id: chip
                visible: slot.current
                verdict: slot.modelData
                Accessible.selected: true
            }
            Rectangle {
                id: face
                visible: !slot.current
                implicitWidth: word.implicitWidth + 14
                implicitHeight: word.implicitHeight + 2
                width: implicitWidth
                height: implicitHeight
                color: faceLook.faceFill
                Accessible.role: Accessible.Button
                Accessible.name: word.text
                ToolTip.visible: area.containsMouse
                ToolTip.text: VerdictCharts.chipSwitchTooltip(slot.modelData)
                ToolTip.delay: 600

                VerdictStyle {
                    id: faceLook
                    verdict: slot.modelData
                    hovered: chips.hovered === slot.modelData
                }
                Text {
                    id: word
                    anchors.centerIn: parent
                    text: VerdictCharts.tagText(slot.modelData, "")
                    textFormat: Text.PlainText
                    color: faceLook.faceText
                    font.pixelSize: Fonts.footnote
                    font.weight: Font.Medium
                }
                MouseArea {
                    id: area
                    objectName: "chipSwitchButton" + slot.modelData
                    anchors.fill: parent
                    enabled: !slot.current
                    hoverEnabled: true
                    onEntered: chips.hovered = slot.modelData
                    onExited: chips.hovered = VerdictCharts.hoverAfterLeave(chips.hovered, slot.modelData)
                    onClicked: chips.changed(slot.modelData)
                }
            }
        }
    }
}
