import QtQuick

// One glyph of the Material Icons font, named as in its ligature table ("search", "close", ...).
Text {
    property string name
    property real size: 20
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
    Accessible.ignored: true
}
