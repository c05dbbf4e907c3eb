import QtQuick
import Tolvan.Ui

// A vertical list that refreshes when pulled down past its top.
ListView {
    id: view
    property var refreshAction: null
    property bool pulled: false
    property bool refreshing: false
    clip: true
    bottomMargin: 16
    topMargin: 8
    boundsBehavior: Flickable.DragOverBounds

    onDragEnded: {
        if (contentY - originY < -72 && typeof refreshAction === "function") {
            pulled = true
            refreshAction()
        }
    }
    onRefreshingChanged: if (!refreshing) pulled = false
    header: Item {
        width: view.width
        height: view.pulled && view.refreshing ? 40 : 0
        Spinner { anchors.centerIn: parent; visible: parent.height > 0 }
    }
}
