import QtQuick
import Tolvan.Ui

// The accent outline of the row or panel that has the keyboard focus. It moves itself onto the
// row, out of the row's content, so it does not count towards the content's size.
Rectangle {
    property Item target
    property real inset: 2
    anchors.fill: parent
    anchors.margins: inset
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: T.accent
    visible: target ? target.activeFocus : false
    Component.onCompleted: if (target) parent = target
}
