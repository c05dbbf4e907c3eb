import QtQuick

// A small indeterminate ring.
Item {
    id: spinner
    property real size: 22
    property real stroke: 2.5
    property color color: "white"
    width: size
    height: size
    Accessible.role: Accessible.Indicator
    Accessible.name: "Loading"

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.stroke
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            const r = (width - spinner.stroke) / 2
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
    onColorChanged: ring.requestPaint()
}
