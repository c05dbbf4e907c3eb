import QtQuick
import Tolvan.Ui

// A shimmering loading block; still when the desktop asks for reduced motion.
Rectangle {
    id: block
    property real shimmer: 0
    readonly property bool running: shimmerClock.running
    // Edge and middle colours of the light band.
    property color edge: T.raised
    property color middle: T.alpha(T.raised, 0.45)
    property int period: 1100
    // FSkeleton shimmers even when the desktop asks for reduced motion.
    property bool followsStillness: true
    radius: 8
    color: T.raised

    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    // The band runs from x = -1..1 to x = -3..-1 (in half-widths) over each period. Its stops
    // move instead of a clipped layer, so the rounded corners stay clean; the colour at the left
    // edge is the band's colour there.
    gradient: shimmerClock.running ? band : null
    Gradient {
        id: band
        orientation: Gradient.Horizontal
        GradientStop {
            position: 0
            color: block.shimmer <= 0.5 ? block.mix(block.edge, block.middle, block.shimmer * 2)
                                        : block.mix(block.middle, block.edge, block.shimmer * 2 - 1)
        }
        GradientStop {
            position: Math.max(0, 0.5 - block.shimmer)
            color: block.shimmer <= 0.5 ? block.middle : block.mix(block.middle, block.edge, block.shimmer * 2 - 1)
        }
        GradientStop { position: 1 - block.shimmer; color: block.edge }
        GradientStop { position: 1; color: block.edge }
    }
    NumberAnimation on shimmer {
        id: shimmerClock
        from: 0
        to: 1
        duration: block.period
        loops: Animation.Infinite
        running: (!block.followsStillness || !T.stillness) && block.visible
    }
}
