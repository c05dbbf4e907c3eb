import QtQuick
import Tolvan.Ui

// A line with a label in its middle.
Item {
    id: divider
    property string label
    implicitHeight: caption.implicitHeight
    Rectangle {
        x: 0
        width: Math.max(0, caption.x - 12)
        y: Math.round(divider.height / 2)
        height: 1
        // Drawn with the translucent items, so that the backdrop's painting never covers it.
        color: T.alpha(T.hairline, 0.99)
    }
    Text {
        id: caption
        anchors.centerIn: parent
        text: divider.label
        font: Type.sized(12.5, Font.Medium)
        color: T.soft
    }
    Rectangle {
        x: caption.x + caption.width + 12
        width: Math.max(0, divider.width - x)
        y: Math.round(divider.height / 2)
        height: 1
        // Drawn with the translucent items, so that the backdrop's painting never covers it.
        color: T.alpha(T.hairline, 0.99)
    }
}
