import QtQuick

// The brand mark at a given width, decoded at display resolution.
Image {
    property real size: 64
    source: "qrc:/assets/mark.png"
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    sourceSize.width: Math.round(size * Screen.devicePixelRatio)
    sourceSize.height: Math.round(size * Screen.devicePixelRatio)
    smooth: true
    mipmap: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "TolVan"
}
