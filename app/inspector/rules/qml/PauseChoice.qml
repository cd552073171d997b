import QtQuick
import Corvane.Kit

// One choice of the pause editor: a radio mark or a check box before its label. A click signals
// `picked`; `checked` follows the model.
Item {
    id: choice
    required property string label
    required property bool checked
    property bool radio: false
    signal picked()

    implicitWidth: mark.width + 6 + text.implicitWidth
    implicitHeight: Math.max(mark.height, text.implicitHeight) + 2
    opacity: enabled ? 1 : 0.45
    Accessible.role: radio ? Accessible.RadioButton : Accessible.CheckBox
    Accessible.name: label
    Accessible.checked: checked

    Rectangle {
        id: mark
        width: 14
        height: 14
        anchors.verticalCenter: parent.verticalCenter
        radius: choice.radio ? 7 : 3
        color: markLook.fill
        border.width: 1
        border.color: markLook.border
        InteractionColors { id: markLook; look: InteractionColors.Check; selected: choice.checked }
        Rectangle {
            visible: choice.checked
            anchors.centerIn: parent
            width: choice.radio ? 6 : 8
            height: choice.radio ? 6 : 8
            radius: choice.radio ? 3 : 1
            color: "white"
        }
    }
    ToneText {
        id: text
        x: mark.width + 6
        width: choice.width - x
        anchors.verticalCenter: parent.verticalCenter
        text: choice.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Primary
        font.pixelSize: Fonts.body
    }
    MouseArea {
        anchors.fill: parent
        onClicked: choice.picked()
    }
}
