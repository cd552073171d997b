import QtQuick

// A soft glow inside the edges of its rectangle: an outline `radius` wide in `color`, blurred by
// 0.8 x `radius` towards the middle and cut at the bounds. Drawn as two-point outlines whose
// strength falls with the distance from the edge, which the software renderer draws as cheaply
// as plain rectangles.
Item {
    id: glow
    required property color color
    required property real radius

    // The blurred outline reaches the outline's width plus its blur; never past the middle.
    readonly property int step: 2
    readonly property int layers: Math.max(0, Math.min(Math.ceil(1.8 * radius / step), Math.floor(Math.min(width, height) / (2 * step))))
    clip: true

    Repeater {
        model: glow.layers
        delegate: Rectangle {
            required property int index
            // Full strength at the edge, falling smoothly to nothing over the outline and its blur.
            readonly property real strength: Math.exp(-Math.pow((index + 0.5) * glow.step / (0.95 * glow.radius), 2))
            x: index * glow.step
            y: index * glow.step
            width: glow.width - 2 * x
            height: glow.height - 2 * y
            color: "transparent"
            border.width: glow.step
            border.color: Qt.rgba(glow.color.r, glow.color.g, glow.color.b, glow.color.a * strength)
        }
    }
}
