import QtQuick
import Corvane.Kit

// The main buttons of the onboarding and of the connection prompt, in one of the kinds of
// WideButtonStyle (Normal, Primary, Destructive).
PushButtonFrame {
    id: button
    required property int kind
    look: WideButtonStyle {
        kind: button.kind
        pressed: button.pressed
        enabled: button.enabled
    }
}
