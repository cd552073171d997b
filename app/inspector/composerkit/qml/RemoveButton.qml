import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A row's remove button: the "xmark" symbol at 10 pixels, secondary, borderless, with its help.
Item {
    id: remove
    required property string help
    signal clicked()

    implicitWidth: 18
    implicitHeight: 18
    Accessible.role: Accessible.Button
    Accessible.name: help

    ToneSymbol {
        anchors.centerIn: parent
        name: "xmark"
        size: 10
        tone: Tone.Secondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: remove.clicked()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: help
    ToolTip.delay: 600
}
