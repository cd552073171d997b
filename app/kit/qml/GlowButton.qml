import QtQuick
import Corvane.Kit

// A button in the glow button style: its label dressed by GlowChrome, drawn at 70 % while pressed.
// The action, the enabled state and any shortcut stay with the caller.
GlowChrome {
    id: button
    readonly property bool pressed: area.pressed
    signal clicked()

    opacity: pressed ? pressedOpacity : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
