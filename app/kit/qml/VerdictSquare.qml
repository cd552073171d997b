import QtQuick
import Corvane.Kit

// A filled square in a verdict's colour; `verdict` -1 (no decision) draws only an outline.
Rectangle {
    id: square
    required property int verdict
    required property real size
    readonly property bool decided: verdict >= 0

    width: size
    height: size
    color: fillLook.fill
    border.width: decided ? 0 : 1
    border.color: Colors.tertiaryText
    Accessible.role: Accessible.Graphic
    Accessible.name: VerdictCharts.squareLabel(verdict)

    VerdictStyle {
        id: verdictLook
        verdict: square.decided ? square.verdict : VerdictStyle.Ask
    }
    InteractionColors { id: fillLook; look: InteractionColors.TintFill; selected: square.decided; tint: verdictLook.color }
}
