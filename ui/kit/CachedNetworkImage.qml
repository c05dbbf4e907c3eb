import QtQuick

// An image from the network through the app's on-device cache (downloaded once, then reused).
// `loading` paints while bytes arrive; `failed` paints instead of the image when loading fails.
Item {
    id: root
    property url url
    property int fit: Image.PreserveAspectCrop
    property Component loading: null
    property Component failed: null
    readonly property int status: image.status

    Image {
        id: image
        anchors.fill: parent
        source: root.url
        fillMode: root.fit
        asynchronous: true
        cache: true
        visible: status === Image.Ready
        sourceSize.width: root.width > 0 ? Math.round(root.width * Screen.devicePixelRatio) : undefined
    }
    Loader {
        anchors.fill: parent
        active: image.status === Image.Loading && root.loading !== null
        sourceComponent: root.loading
    }
    Loader {
        anchors.fill: parent
        active: image.status === Image.Error && root.failed !== null
        sourceComponent: root.failed
    }
}
