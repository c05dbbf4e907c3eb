import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A sheet of the profile page: rises from the bottom on a phone, a centred dialog on a wide
// window. Drag the handle down, tap outside or press Escape to close it without saving.
Popup {
    id: sheet
    default property alias content: body.data
    readonly property bool wide: parent ? parent.width >= 700 : false
    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? (wide ? Math.min(520, parent.width - 48) : parent.width) : 0
    height: Math.min(body.childrenRect.height + 44, parent ? parent.height * 0.92 : 600)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (wide ? (parent.height - height) / 2 : parent.height - height + dragOffset) : 0
    property real dragOffset: 0
    onOpened: dragOffset = 0
    Overlay.modal: Rectangle { color: T.scrim }
    background: Rectangle {
        color: T.card
        radius: 20
        // A bottom sheet's lower corners sit on the window's edge.
        Rectangle {
            visible: !sheet.wide
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Item {
        id: handle
        width: parent.width
        height: 24
        visible: !sheet.wide
        Rectangle { anchors.centerIn: parent; width: 40; height: 4; radius: 2; color: T.hairline }
        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onTranslationChanged: sheet.dragOffset = Math.max(0, translation.y)
            onActiveChanged: if (!active) { if (sheet.dragOffset > 80) sheet.close(); else sheet.dragOffset = 0 }
        }
    }
    Flickable {
        anchors.fill: parent
        anchors.topMargin: sheet.wide ? 20 : 24
        contentHeight: body.childrenRect.height + 20
        clip: true
        Item {
            id: body
            width: parent.width
            height: childrenRect.height
        }
    }
}
