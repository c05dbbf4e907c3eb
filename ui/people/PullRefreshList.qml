import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A list that reloads when pulled down past its top and let go.
ListView {
    id: list
    signal refresh()
    readonly property bool pulled: contentY - originY < -64
    clip: true
    spacing: 8
    boundsBehavior: Flickable.DragOverBounds
    ScrollBar.vertical: ScrollBar {}
    onDragEnded: if (pulled) refresh()

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.originY - height - 12
        visible: list.contentY - list.originY < -8
        textFormat: Text.PlainText
        text: list.pulled ? "Release to refresh" : "Pull to refresh"
        color: T.soft
        font: Type.sized(12.5, Font.Medium)
    }
}
