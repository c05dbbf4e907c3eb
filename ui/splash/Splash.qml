import QtQuick
import Tolvan.Ui

// The animated start screen; the root decides how long it stays.
Item {
    id: splash
    objectName: "splash"
    readonly property alias clock: clock

    SplashClock { id: clock }

    NumberAnimation {
        id: run
        target: clock
        property: "progress"
        from: 0
        to: 1
        duration: clock.duration
    }

    // Starts once the first frame is on screen; reduced motion shows the final picture at once.
    Connections {
        id: firstFrame
        target: splash.Window.window
        enabled: clock.progress === 0 && !run.running
        function onFrameSwapped() {
            firstFrame.enabled = false
            if (T.stillness)
                clock.progress = 1
            else
                run.start()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#0B703F"
    }
    // Background gradient and halo, repainted whenever the glow moves.
    Canvas {
        id: backdrop
        anchors.fill: parent
        property real glow: clock.glow
        onGlowChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const shorter = Math.min(width, height)
            const cx = width / 2
            const cy = height / 2 - 0.15 * height / 2
            const bg = ctx.createRadialGradient(cx, cy, 0, cx, cy, 1.2 * shorter)
            bg.addColorStop(0, clock.centreColor)
            bg.addColorStop(1, "#0B703F")
            ctx.fillStyle = bg
            ctx.fillRect(0, 0, width, height)
            if (glow > 0) {
                const hy = 0.42 * height
                const r = shorter * (0.42 + 0.1 * glow)
                const halo = ctx.createRadialGradient(cx, hy, 0, cx, hy, r)
                halo.addColorStop(0, Qt.rgba(1, 1, 1, 0.1 * glow))
                halo.addColorStop(1, Qt.rgba(1, 1, 1, 0))
                ctx.fillStyle = halo
                ctx.beginPath()
                ctx.arc(cx, hy, r, 0, 2 * Math.PI)
                ctx.fill()
            }
        }
    }

    Column {
        id: centre
        anchors.centerIn: parent
        spacing: 0

        Item {
            id: plateBox
            objectName: "splashMark"
            width: 124
            height: 124
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: clock.mascotFade
            transform: Translate { y: 26 * (1 - clock.mascotRise) }

            // The green glow around the plate (blur 36, spread 8).
            Canvas {
                anchors.centerIn: parent
                width: parent.width + 2 * (36 + 8)
                height: width
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    const c = width / 2
                    const inner = 62 + 8 - 18
                    const g = ctx.createRadialGradient(c, c, inner, c, c, c)
                    g.addColorStop(0, Qt.rgba(0x12 / 255, 0x94 / 255, 0x4A / 255, 0.35))
                    g.addColorStop(1, Qt.rgba(0x12 / 255, 0x94 / 255, 0x4A / 255, 0))
                    ctx.fillStyle = g
                    ctx.fillRect(0, 0, width, height)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.08)
                border.width: 1.5
                border.color: Qt.rgba(1, 1, 1, 0.18)
            }
            TolvanMark {
                anchors.centerIn: parent
                size: 84
            }
        }
        Item { width: 1; height: 28 }
        // The word mark alone: the plate above already shows the symbol, and the logo image would
        // show it a second time.
        Row {
            id: logo
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            opacity: clock.wordFade
            transform: Translate { y: 0.3 * logo.height * (1 - clock.wordSlide) }
            Accessible.role: Accessible.Graphic
            Accessible.name: "TolVan"
            Text { objectName: "splashWord"; text: "Tol"; color: "white"; font: Type.spaced(40, Font.ExtraBold, -1) }
            Text { objectName: "splashWordEnd"; text: "Van"; color: "#86EFAC"; font: Type.spaced(40, Font.ExtraBold, -1) }
        }
        Item { width: 1; height: 24 }
        Spinner {
            objectName: "splashSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 22
            stroke: 2.5
            color: Qt.rgba(1, 1, 1, 0.85)
            opacity: clock.wordFade
        }
    }

    Text {
        objectName: "tagline"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 36
        text: "Automate · Connect · Grow"
        color: Qt.rgba(1, 1, 1, 0.65)
        font.family: "Inter"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 2
        opacity: clock.wordFade
    }
}
