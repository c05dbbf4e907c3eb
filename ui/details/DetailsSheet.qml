import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// A sheet over the window with a drag handle: from the bottom on a narrow window, a centred
// card of at most 560 wide on a wide one.
Popup {
    id: sheet
    default property alias content: body.data
    property real heightShare: 0.8
    // When set, the sheet is this tall (capped at 90 % of the window) instead of a share of it.
    property real fitHeight: 0
    parent: Overlay.overlay
    modal: true
    padding: 0
    width: parent ? Math.min(parent.width, 560) : 0
    height: parent ? (fitHeight > 0 ? Math.min(parent.height * 0.9, fitHeight + 24) : parent.height * heightShare) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: T.card; radius: 22 }

    Rectangle { id: handle; anchors.horizontalCenter: parent.horizontalCenter; y: 10; width: 40; height: 4; radius: 2; color: T.hairline }
    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: 24
    }
}
