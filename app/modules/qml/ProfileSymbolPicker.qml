import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Modules

// The line of symbols a profile can take. The owner keeps the choice: `selection` is read, and a
// click reports `picked`, also for the symbol already chosen, so the owner decides what changes.
ToneFill {
    id: picker
    required property var choices
    required property string selection
    property string label: ModulesTexts.t.symbolLabel
    signal picked(string symbol)

    implicitWidth: line.implicitWidth + 6
    implicitHeight: line.implicitHeight + 6
    tone: Tone.Well
    border.width: 1
    outline: Tone.Hairline
    Accessible.role: Accessible.Grouping
    Accessible.name: label

    Row {
        id: line
        x: 3
        y: 3
        spacing: 0
        Repeater {
            model: picker.choices
            delegate: Rectangle {
                id: choice
                required property var modelData
                readonly property bool selected: picker.selection === modelData.symbol
                objectName: picker.objectName + "-" + modelData.symbol
                width: 26
                height: 24
                color: choiceLook.fill
                InteractionColors { id: choiceLook; look: InteractionColors.SymbolChoice; selected: choice.selected }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.selected: selected
                SymbolImage {
                    anchors.centerIn: parent
                    name: choice.modelData.symbol
                    size: 14
                    color: choiceLook.ink
                }
                ToneFill {
                    visible: choice.selected
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    tone: Tone.Accent
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: picker.picked(choice.modelData.symbol)
                }
                ToolTip.visible: hover.containsMouse
                ToolTip.delay: 600
                ToolTip.text: modelData.name
            }
        }
    }
}
