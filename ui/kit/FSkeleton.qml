import QtQuick
import Tolvan.Ui

// A full-width shimmering block with 8 of space under it; it always shimmers.
Item {
    id: fskeleton
    property real blockHeight: 72
    property real shimmer: 0
    implicitHeight: blockHeight + 8
    implicitWidth: 320
    Accessible.role: Accessible.Indicator
    Accessible.name: "Loading"

    Rectangle {
        id: block
        width: parent.width
        height: fskeleton.blockHeight
        radius: 20
        color: T.alpha(T.raised, 0.5)
        clip: true
        Rectangle {
            width: block.width
            height: block.height
            radius: block.radius
            x: block.width / 2 * (-2 * fskeleton.shimmer)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: T.alpha(T.raised, 0.5) }
                GradientStop { position: 0.5; color: T.raised }
                GradientStop { position: 1.0; color: T.alpha(T.raised, 0.5) }
            }
        }
    }
    NumberAnimation on shimmer {
        from: 0
        to: 1
        duration: 1200
        loops: Animation.Infinite
        running: fskeleton.visible
    }
}
