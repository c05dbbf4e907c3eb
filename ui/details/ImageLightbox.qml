import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// One picture over the whole window, fitted; a tap outside it, Escape or the close button ends it.
Popup {
    id: box
    objectName: "imageLightbox"
    property string url
    function show(address) { url = address; open() }

    parent: Overlay.overlay
    modal: true
    x: 0; y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.92) }

    MouseArea { anchors.fill: parent; onClicked: box.close() }
    CachedNetworkImage {
        anchors.fill: parent
        anchors.margins: 48
        url: box.url
        fit: Image.PreserveAspectFit
        failed: Component { Icon { name: "broken_image"; size: 48; color: "white" } }
    }
    IconAction {
        objectName: "lightboxClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        icon: "close"
        label: "Close"
        tint: "white"
        tapAction: () => box.close()
    }
}
