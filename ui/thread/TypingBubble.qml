import QtQuick
import Tolvan.Ui

// The customer is typing: three dots that rise and fade in turn.
Item {
    id: typing
    objectName: "typingRow"
    implicitHeight: 44
    Accessible.role: Accessible.StaticText
    Accessible.name: "Customer is typing"
    property real phase: 0
    NumberAnimation on phase {
        from: 0; to: 1
        duration: 1100
        loops: Animation.Infinite
        running: typing.visible && !T.stillness
    }
    Canvas {
        id: shape
        x: 16; y: 4
        width: 64; height: 36
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = 16, small = 4, w = width, h = height
            ctx.fillStyle = T.card
            ctx.beginPath()
            ctx.moveTo(r, 0); ctx.lineTo(w - r, 0); ctx.arcTo(w, 0, w, r, r)
            ctx.lineTo(w, h - r); ctx.arcTo(w, h, w - r, h, r)
            ctx.lineTo(small, h); ctx.arcTo(0, h, 0, h - small, small)
            ctx.lineTo(0, r); ctx.arcTo(0, 0, r, 0, r)
            ctx.fill()
        }
        Connections { target: T; function onChanged() { shape.requestPaint() } }
        Repeater {
            model: 3
            Rectangle {
                required property int index
                readonly property real t: {
                    let v = ((typing.phase - 0.15 * index) % 1 + 1) % 1
                    return v >= 0.5 ? 1 - v : v
                }
                width: 7; height: 7; radius: 3.5
                x: 15 + index * 13
                y: 15 - 3 * 2 * t
                color: T.soft
                opacity: 0.35 + 0.4 * 2 * t
            }
        }
    }
}
