import QtQuick
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// A full-width row at least 60 high with a hairline under it.
Item {
    id: row
    default property alias content: inner.data
    property var tapAction: null
    readonly property bool tappable: typeof tapAction === "function"

    implicitWidth: inner.childrenRect.width + 32
    implicitHeight: Math.max(60, inner.childrenRect.height + 24)
    Accessible.role: tappable ? Accessible.Button : Accessible.ListItem

    Ripple {
        anchors.fill: parent
        pressed: tapArea.pressed
        active: tapArea.pressed
        color: T.alpha(T.accent, 0.10)
        visible: row.tappable
    }
    MouseArea {
        id: tapArea
        anchors.fill: parent
        enabled: row.tappable
        onClicked: row.tapAction()
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        anchors.bottomMargin: 12
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: T.hairline
        opacity: 0.7
    }
}
