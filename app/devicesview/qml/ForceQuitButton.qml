import QtQuick
import QtQuick.Controls
import Corvane.Kit

// "Force Quit..." of one use: red while the program can be named, disabled (and grey) otherwise,
// with why on hover. Pressing it asks the card for the confirmation.
SquareButton {
    id: button
    required property string title
    required property string tooltip
    kind: SquareButtonStyle.Destructive
    text: title
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: tooltip
}
