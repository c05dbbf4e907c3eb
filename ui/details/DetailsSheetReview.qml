import QtQuick
import Tolvan.Ui

// For review pictures: the shell's own details sheet over the open conversation, once the
// conversation is open.
Item {
    id: review
    objectName: "detailsSheetReview"
    readonly property var store: App.root ? App.root.chat : null

    Shell { id: shell; anchors.fill: parent }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (!review.store || review.store.openId === "")
                return
            running = false
            shell.showDetails()
        }
    }
}
