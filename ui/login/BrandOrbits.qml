import QtQuick
import Tolvan.Ui

// The brand mark at 74 with two small accent dots circling it.
Item {
    width: 116
    height: 116
    Rectangle {
        anchors.centerIn: parent
        width: 108; height: 108; radius: 54
        color: "transparent"
        border.width: 1
        border.color: T.alpha(T.accent, 0.16)
    }
    TolvanMark { anchors.centerIn: parent; size: 74 }
    Rectangle { x: 96; y: 18; width: 10; height: 10; radius: 5; color: "#34D399" }
    Rectangle { x: 8; y: 86; width: 8; height: 8; radius: 4; color: "#2563EB" }
}
