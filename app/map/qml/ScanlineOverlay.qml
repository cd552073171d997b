import QtQuick
import Corvane.Kit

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
        ctx.fillStyle = scanline.color
        for (let y = 0; y < height; y += 3)
            ctx.fillRect(0, y, width, 1)
        const gradient = ctx.createRadialGradient(width / 2, height / 2, 0, width / 2, height / 2,
                                                  0.6 * Math.max(width, height))
        gradient.addColorStop(0.55, vignetteClear.color)
        gradient.addColorStop(1.0, vignetteEdge.color)
        ctx.fillStyle = gradient
        ctx.fillRect(0, 0, width, height)
    }

    ToneColor { id: scanline; tone: Tone.MapScanline }
    ToneColor { id: vignetteClear; tone: Tone.MapVignetteClear }
    ToneColor { id: vignetteEdge; tone: Tone.MapVignetteEdge }
}
