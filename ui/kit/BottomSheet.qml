import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A modal sheet that rises from the bottom edge: card surface with top corners of 20, a drag
// handle, and the theme's scrim behind it. Dragging the handle down (or the mouse, its desktop
// twin), tapping outside or pressing Escape closes it.
Popup {
    id: sheet
    default property alias content: body.data
    property real heightShare: 0.8
    // How far the sheet is pulled down by its handle.
    property real dragOffset: 0
    // Pulled further than this and released, it closes; less, and it springs back.
    readonly property real closeDistance: Math.min(120, height * 0.25)

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Full width on a phone; on a wide window a sheet of at most 640, centred, reads better.
    width: parent ? Math.min(parent.width, 640) : 0
    x: parent ? (parent.width - width) / 2 : 0
    height: parent ? parent.height * heightShare : 0
    y: parent ? parent.height - height + dragOffset : 0
    onOpened: dragOffset = 0
    Overlay.modal: Rectangle { objectName: "sheetScrim"; color: T.scrim }
    background: Rectangle {
        objectName: "sheetBackground"
        color: T.card
        radius: 20
        // The lower corners sit on the window's edge.
        Rectangle {
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Item {
        id: handle
        objectName: "sheetHandle"
        width: parent.width
        height: 24
        Accessible.role: Accessible.Grip
        Accessible.name: "Drag down to close"
        Rectangle { anchors.centerIn: parent; width: 40; height: 4; radius: 2; color: T.hairline }
        DragHandler {
            target: null
            xAxis.enabled: false
            yAxis.enabled: true
            onTranslationChanged: if (active) sheet.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active)
                    return
                if (sheet.dragOffset > sheet.closeDistance)
                    sheet.close()
                else
                    sheet.dragOffset = 0
            }
        }
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: 24
    }
}
