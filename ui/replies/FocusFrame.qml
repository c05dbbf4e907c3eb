import QtQuick
import Tolvan.Ui

// The accent outline of the row or panel that has the keyboard focus, drawn around the content
// area it sits in.
Rectangle {
    property Item target
    property real outset: 10
    anchors.fill: parent
    anchors.margins: -outset
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: T.accent
    visible: target ? target.activeFocus : false
}
