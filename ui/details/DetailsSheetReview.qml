import QtQuick
import Tolvan.Ui

// For review pictures: the shell's own details sheet over the open conversation. The shell is
// made once the session exists, as the signed-in frame is, so that it starts the store itself.
Item {
    id: review
    objectName: "detailsSheetReview"
    readonly property var store: App.root ? App.root.chat : null

    Loader {
        id: frame
        anchors.fill: parent
        active: !!review.store
        sourceComponent: Shell {}
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (!frame.item || !review.store || review.store.openId === "" || review.store.loadingThread)
                return
            running = false
            frame.item.showDetails()
        }
    }
}
