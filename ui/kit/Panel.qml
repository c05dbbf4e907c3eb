import QtQuick
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// A card with a hairline border; highlighted when the screen says so; taps ripple inside.
Item {
    id: panel
    default property alias content: inner.data
    property real padding: 16
    property real margin: 0
    property bool highlighted: false
    property var tapAction: null
    readonly property bool tappable: typeof tapAction === "function"

    implicitWidth: inner.childrenRect.width + 2 * padding + 2 * margin
    implicitHeight: inner.childrenRect.height + 2 * padding + 2 * margin
    Accessible.role: tappable ? Accessible.Button : Accessible.Grouping

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: panel.margin
        radius: 14
        color: panel.highlighted ? T.highlight : T.card
        border.width: 1
        border.color: panel.highlighted ? T.alpha(T.accent, 0.4) : T.hairline
        Behavior on color { ColorAnimation { duration: T.motion(140) } }
        Behavior on border.color { ColorAnimation { duration: T.motion(140) } }

        Ripple {
            anchors.fill: parent
            clipRadius: card.radius
            pressed: tapArea.pressed
            active: tapArea.pressed
            color: T.alpha(T.accent, 0.10)
            visible: panel.tappable
        }
        MouseArea {
            id: tapArea
            anchors.fill: parent
            enabled: panel.tappable
            onClicked: panel.tapAction()
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: panel.padding
        }
    }
}
