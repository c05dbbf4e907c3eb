import QtQuick
import Tolvan.Ui

// A circle with a diagonal accent gradient and the initials it is given.
Item {
    id: favatar
    property string text
    property real size: 44
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: text

    Canvas {
        id: disc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const g = ctx.createLinearGradient(0, 0, width, height)
            g.addColorStop(0, T.alpha(T.accent, 0.22))
            g.addColorStop(1, T.alpha(T.accent, 0.12))
            ctx.fillStyle = g
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
            ctx.fill()
        }
        Connections {
            target: T
            function onChanged() { disc.requestPaint() }
        }
    }
    Text {
        anchors.centerIn: parent
        text: favatar.text
        textFormat: Text.PlainText
        color: T.accentStrong
        font: Type.sized(Math.round(0.32 * favatar.size), Font.Bold)
    }
}
