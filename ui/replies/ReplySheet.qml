import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// The frame of the reply sheets: a bottom sheet 85 % of the window high with a drag handle on a
// narrow window, a centred dialog of the same height on a wide one. Escape closes it; so does a
// downward drag of the handle.
Popup {
    id: sheet
    default property alias content: body.data
    readonly property bool wide: parent ? parent.width >= 840 : false

    parent: Overlay.overlay
    modal: true
    focus: true
    padding: 0
    width: parent ? (wide ? Math.min(620, parent.width - 64) : parent.width) : 0
    height: parent ? Math.round(parent.height * 0.85) : 0
    x: parent ? (wide ? Math.round((parent.width - width) / 2) : 0) : 0
    y: parent ? (wide ? Math.round((parent.height - height) / 2) : parent.height - height) : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: T.card; radius: 22; border.width: sheet.wide ? 1 : 0; border.color: T.hairline }
    Overlay.modal: Rectangle { color: T.alpha(T.scrim, 0.55) }

    Item {
        anchors.fill: parent
        Item {
            id: handleArea
            width: parent.width
            height: 22
            Rectangle { anchors.centerIn: parent; width: 40; height: 4; radius: 2; color: T.hairline }
            DragHandler {
                target: null
                xAxis.enabled: false
                onActiveChanged: if (!active && translation.y > 80) sheet.close()
            }
        }
        Item {
            id: body
            anchors.fill: parent
            anchors.topMargin: handleArea.height
        }
    }
}
