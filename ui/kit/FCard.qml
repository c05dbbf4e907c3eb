import QtQuick
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// A card on the card surface with the soft lift shadow; taps ripple inside.
Item {
    id: fcard
    default property alias content: inner.data
    property real padding: 16
    property real margin: 0
    property var tapAction: null
    readonly property bool tappable: typeof tapAction === "function"
    implicitWidth: inner.childrenRect.width + 2 * padding + 2 * margin
    implicitHeight: inner.childrenRect.height + 2 * padding + 2 * margin
    Accessible.role: tappable ? Accessible.Button : Accessible.Grouping

    SoftShadow {
        anchors.fill: card
        radius: card.radius
        shadow: T.lift()
    }
    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: fcard.margin
        radius: 16
        color: T.card
        Behavior on color { ColorAnimation { duration: 120 } }
        Ripple {
            anchors.fill: parent
            clipRadius: card.radius
            pressed: tapArea.pressed
            active: tapArea.pressed
            color: T.alpha(T.accent, 0.10)
            visible: fcard.tappable
        }
        MouseArea {
            id: tapArea
            anchors.fill: parent
            enabled: fcard.tappable
            onClicked: fcard.tapAction()
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: fcard.padding
        }
    }
}
