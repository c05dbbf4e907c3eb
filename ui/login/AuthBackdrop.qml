import QtQuick
import Tolvan.Ui

// The sign-in background: a vertical gradient with soft shapes behind the content; painted
// again only when the brightness changes.
Item {
    id: backdrop
    default property alias content: holder.data
    readonly property bool dark: T.dark

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: backdrop.dark ? "#0D1220" : "#EEF3FF" }
            GradientStop { position: 0.42; color: backdrop.dark ? Qt.darker("#0D1220", 1.0) : "#F9FBFF" }
            GradientStop { position: 1.0; color: backdrop.dark ? "#090D14" : "#FFFFFF" }
        }
    }
    Canvas {
        id: shapes
        anchors.fill: parent
        property bool paintedDark: backdrop.dark
        onPaintedDarkChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            function blob(x, y, r, rgb, a) {
                const g = ctx.createRadialGradient(x, y, 0, x, y, r)
                g.addColorStop(0, Qt.rgba(rgb[0], rgb[1], rgb[2], a))
                g.addColorStop(1, Qt.rgba(rgb[0], rgb[1], rgb[2], 0))
                ctx.fillStyle = g
                ctx.fillRect(x - r, y - r, 2 * r, 2 * r)
            }
            const s = Math.max(width, height)
            const blue = [0.15, 0.39, 0.92], green = [0.20, 0.83, 0.60], sky = [0.38, 0.65, 0.98]
            const k = paintedDark ? 0.7 : 1
            blob(width * 0.08, height * 0.06, s * 0.36, blue, 0.10 * k)
            blob(width * 0.94, height * 0.18, s * 0.30, green, 0.09 * k)
            blob(width * 0.86, height * 0.92, s * 0.34, sky, 0.08 * k)
            // A thin ring, like a path on a map.
            ctx.strokeStyle = Qt.rgba(blue[0], blue[1], blue[2], paintedDark ? 0.10 : 0.07)
            ctx.lineWidth = 1.2
            ctx.beginPath()
            ctx.ellipse(width * 0.62, -height * 0.10, s * 0.55, s * 0.42)
            ctx.stroke()
        }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
