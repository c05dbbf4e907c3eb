import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The full-window picture viewer: fitted, zoomable to four times by wheel, pinch, keyboard
// (+, -, 0) and a double click; Escape or the close button leaves it.
Popup {
    id: lightbox
    objectName: "mediaLightbox"
    property string url
    property real zoom: 1
    readonly property real maxZoom: 4
    parent: Overlay.overlay
    x: 0; y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "black" }

    function show(address) {
        url = address
        zoom = 1
        open()
    }
    function setZoom(z) { zoom = Math.max(1, Math.min(maxZoom, z)) }

    contentItem: Item {
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: "Picture"
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) { lightbox.setZoom(lightbox.zoom * 1.25); event.accepted = true }
            else if (event.key === Qt.Key_Minus) { lightbox.setZoom(lightbox.zoom / 1.25); event.accepted = true }
            else if (event.key === Qt.Key_0) { lightbox.setZoom(1); event.accepted = true }
        }

        Flickable {
            id: viewport
            anchors.fill: parent
            contentWidth: Math.max(width, width * lightbox.zoom)
            contentHeight: Math.max(height, height * lightbox.zoom)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            CachedNetworkImage {
                id: picture
                objectName: "lightboxPicture"
                width: viewport.contentWidth
                height: viewport.contentHeight
                fit: Image.PreserveAspectFit
                url: lightbox.url
                loading: Component { Item { Spinner { anchors.centerIn: parent; size: 32; color: "white" } } }
                failed: Component { Item { Icon { anchors.centerIn: parent; name: "broken_image"; size: 72; color: "white" } } }
            }
            WheelHandler {
                acceptedModifiers: Qt.NoModifier | Qt.ControlModifier
                onWheel: event => lightbox.setZoom(lightbox.zoom * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15))
            }
            PinchHandler {
                target: null
                property real startZoom: 1
                onActiveChanged: if (active) startZoom = lightbox.zoom
                onActiveScaleChanged: lightbox.setZoom(startZoom * activeScale)
            }
            TapHandler { onDoubleTapped: lightbox.setZoom(lightbox.zoom > 1 ? 1 : 2) }
        }

        RowLayout {
            width: parent.width
            height: 56
            IconAction { objectName: "lightboxClose"; icon: "close"; label: "Close"; tint: "white"; tapAction: () => lightbox.close(); Layout.leftMargin: 8 }
            Item { Layout.fillWidth: true }
            IconAction { objectName: "openOriginal"; icon: "open_in_new"; label: "Open original"; tint: "white"; tapAction: () => Kit.openExternal(lightbox.url); Layout.rightMargin: 8 }
        }
    }
}
