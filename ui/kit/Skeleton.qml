import QtQuick
import Tolvan.Ui

// A shimmering loading block; still when the desktop asks for reduced motion.
Rectangle {
    id: block
    property real shimmer: 0
    readonly property bool running: shimmerClock.running
    radius: 8
    color: T.raised
    clip: true

    // The gradient band runs from x = -1..1 to x = -3..-1 (half-widths) over each period.
    Rectangle {
        visible: shimmerClock.running
        width: block.width
        height: block.height
        radius: block.radius
        x: block.width / 2 * (-2 * block.shimmer)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: T.raised }
            GradientStop { position: 0.5; color: T.alpha(T.raised, 0.45) }
            GradientStop { position: 1.0; color: T.raised }
        }
    }
    NumberAnimation on shimmer {
        id: shimmerClock
        from: 0
        to: 1
        duration: 1100
        loops: Animation.Infinite
        running: !T.stillness && block.visible
    }
}
