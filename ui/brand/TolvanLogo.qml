import QtQuick

// The logo at a given height; the light variant is for dark backgrounds.
Image {
    property real size: 40
    property bool light: false
    source: light ? "qrc:/assets/logo-light.png" : "qrc:/assets/logo.png"
    height: size
    fillMode: Image.PreserveAspectFit
    sourceSize.height: Math.round(size * Screen.devicePixelRatio)
    smooth: true
    mipmap: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "TolVan"
}
