import QtQuick

// A small apple drawn in one colour, for the Apple sign-in button.
Canvas {
    id: mark
    property color color: "black"
    width: 18
    height: 18
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = width
        ctx.fillStyle = mark.color
        // Body: two lobes on top, narrowing to the bottom.
        ctx.beginPath()
        ctx.moveTo(0.5 * s, 0.34 * s)
        ctx.bezierCurveTo(0.30 * s, 0.22 * s, 0.06 * s, 0.30 * s, 0.08 * s, 0.58 * s)
        ctx.bezierCurveTo(0.10 * s, 0.82 * s, 0.26 * s, 0.98 * s, 0.38 * s, 0.96 * s)
        ctx.bezierCurveTo(0.44 * s, 0.95 * s, 0.46 * s, 0.92 * s, 0.5 * s, 0.92 * s)
        ctx.bezierCurveTo(0.54 * s, 0.92 * s, 0.56 * s, 0.95 * s, 0.62 * s, 0.96 * s)
        ctx.bezierCurveTo(0.74 * s, 0.98 * s, 0.90 * s, 0.82 * s, 0.92 * s, 0.58 * s)
        ctx.bezierCurveTo(0.94 * s, 0.30 * s, 0.70 * s, 0.22 * s, 0.5 * s, 0.34 * s)
        ctx.fill()
        // Leaf.
        ctx.beginPath()
        ctx.moveTo(0.52 * s, 0.26 * s)
        ctx.bezierCurveTo(0.52 * s, 0.12 * s, 0.62 * s, 0.04 * s, 0.74 * s, 0.02 * s)
        ctx.bezierCurveTo(0.74 * s, 0.16 * s, 0.64 * s, 0.25 * s, 0.52 * s, 0.26 * s)
        ctx.fill()
    }
}
