import QtQuick

// Stands in for a top-level screen until that screen is built.
Rectangle {
    property string label
    color: "#f6f7f9"
    Text {
        anchors.centerIn: parent
        text: parent.label
        textFormat: Text.PlainText
        font.pixelSize: 22
        color: "#1d2430"
    }
}
