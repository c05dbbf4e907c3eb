import QtQuick

// A soft shadow under a rounded shape, drawn as stacked translucent layers that grow outwards, so
// that it looks the same on every renderer. `shadow` is {dy, blur, color} from T.shadow or T.lift.
Item {
    id: root
    property var shadow: ({ dy: 2, blur: 8, color: "#0d0f172a" })
    property real radius: 14
    readonly property int steps: 5

    Repeater {
        model: root.steps
        Rectangle {
            required property int index
            // Layer 0 is the widest and faintest; the inner ones add up towards the shape.
            readonly property real spread: root.shadow.blur / 2 * (root.steps - index) / root.steps
            x: -spread
            y: root.shadow.dy - spread
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: root.radius + spread
            color: root.shadow.color
            opacity: 1 / root.steps * 1.6
        }
    }
}
