import QtQuick

// A soft glow inside the edges of its rectangle: an outline `radius` wide in `color`, blurred by
// 0.8 x `radius` towards the middle and cut at the bounds. Painted once per size or colour as
// one-point outlines whose strength falls smoothly with the distance from the edge; between
// changes it is a plain picture to the renderer.
Canvas {
    id: glow
    required property color color
    required property real radius

    // The blurred outline reaches the outline's width plus its blur; never past the middle.
    readonly property int layers: Math.max(0, Math.min(Math.ceil(1.8 * radius), Math.floor(Math.min(width, height) / 2)))
    renderTarget: Canvas.Image
    renderStrategy: Canvas.Immediate

    onColorChanged: requestPaint()
    onRadiusChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const context = getContext("2d")
        context.reset()
        context.lineWidth = 1
        for (let i = 0; i < layers; ++i) {
            // Full strength at the edge, falling to nothing over the outline and its blur.
            const strength = Math.exp(-Math.pow((i + 0.5) / (0.95 * radius), 2))
            context.strokeStyle = Qt.rgba(color.r, color.g, color.b, color.a * strength)
            context.strokeRect(i + 0.5, i + 0.5, width - 2 * i - 1, height - 2 * i - 1)
        }
    }
}
