import QtQuick
import Tolvan.Ui

// A full-width shimmering block with 8 of space under it; it always shimmers.
Item {
    id: fskeleton
    property real blockHeight: 72
    property alias shimmer: block.shimmer
    implicitHeight: blockHeight + 8
    implicitWidth: 320
    Accessible.role: Accessible.Indicator
    Accessible.name: "Loading"

    Skeleton {
        id: block
        width: parent.width
        height: fskeleton.blockHeight
        radius: 20
        edge: T.alpha(T.raised, 0.5)
        middle: T.raised
        color: T.alpha(T.raised, 0.5)
        period: 1200
        followsStillness: false
    }
}
