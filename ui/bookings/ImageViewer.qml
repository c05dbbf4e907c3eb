import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A picture on black, fitted whole; pinch, the wheel or double-click zoom it up to five times,
// and a drag pans it.
Popup {
    id: viewer
    objectName: "imageViewer"
    property string url
    readonly property real maximumZoom: 5
    parent: Overlay.overlay
    modal: true
    padding: 0
    x: 12; y: 12
    width: parent ? parent.width - 24 : 0
    height: parent ? parent.height - 24 : 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "black"; radius: 12 }

    function show(address) {
        url = address
        picture.scale = 1
        picture.x = 0
        picture.y = 0
        open()
    }
    function zoomBy(factor) {
        picture.scale = Math.max(1, Math.min(maximumZoom, picture.scale * factor))
        if (picture.scale === 1) { picture.x = 0; picture.y = 0 }
    }

    contentItem: Item {
        clip: true
        focus: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) { viewer.zoomBy(1.25); event.accepted = true }
            else if (event.key === Qt.Key_Minus) { viewer.zoomBy(0.8); event.accepted = true }
        }
        Image {
            id: picture
            objectName: "viewerImage"
            width: parent.width
            height: parent.height
            source: viewer.url
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            cache: true
            Accessible.role: Accessible.Graphic
            Accessible.name: "Receipt"
        }
        PinchHandler {
            target: picture
            minimumScale: 1
            maximumScale: viewer.maximumZoom
            minimumRotation: 0
            maximumRotation: 0
        }
        DragHandler {
            target: picture
            enabled: picture.scale > 1
        }
        WheelHandler {
            onWheel: event => viewer.zoomBy(event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)
        }
        TapHandler {
            onDoubleTapped: viewer.zoomBy(picture.scale > 1 ? 0 : 2.5)
        }
        RoundButton {
            objectName: "closeViewer"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            flat: true
            text: "close"
            font.family: "Material Icons"
            font.pixelSize: 24
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            contentItem: Text {
                text: "close"
                font.family: "Material Icons"
                font.pixelSize: 24
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: viewer.close()
        }
    }
}
