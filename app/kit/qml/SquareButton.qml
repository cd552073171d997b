import QtQuick
import Corvane.Kit

// The standard push button: a flat square rectangle with a one-point border, in one of the kinds
// of SquareButtonStyle (Normal, Primary, Destructive, Link, Amber).
PushButtonFrame {
    id: button
    required property int kind
    look: SquareButtonStyle {
        kind: button.kind
        pressed: button.pressed
        enabled: button.enabled
    }
}
