import QtQuick
import Corvane.Map

// The neon look's screen: bars 1 point high every 3 points, and a vignette that darkens the
// corners and leaves the middle clear.
Canvas {
    id: canvas
    enabled: false
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.clearRect(0, 0, width, height)
        ctx.fillStyle = MapColors.scanline
        for (let y = 0; y < height; y += 3)
            ctx.fillRect(0, y, width, 1)
        const gradient = ctx.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2,
                                                  0.6 * Math.max(width, height))
        gradient.addColorStop(0.55, MapColors.vignetteClear)
        gradient.addColorStop(1.0, MapColors.vignetteEdge)
        ctx.fillStyle = gradient
        ctx.fillRect(0, 0, width, height)
    }
}
