import QtQuick
import Tolvan.Ui

// For the review tool: the signed-in frame with the reply library open. The screen name picks
// what shows: replies-suggested, replies-saved, replies-templates, replies-empty (a search that
// matches no saved reply) or replies-composer (the carousel template in the composer).
Item {
    id: review
    objectName: "repliesReview"
    readonly property string step: Screens.forced.replace("replies-", "")
    readonly property var store: App.root ? App.root.chat : null
    property bool shown: false

    Shell { anchors.fill: parent }

    ReplyLibrarySheet {
        id: sheet
        followsHub: false
        store: review.store
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (!review.shown) {
                if (!review.store || review.store.openId === "")
                    return
                review.shown = true
                sheet.showReplyLibrary(review.step === "templates" || review.step === "composer")
                if (review.step === "saved" || review.step === "empty")
                    sheet.showTab(1)
                if (review.step === "empty")
                    sheet.search("no such reply")
                return
            }
            if (review.step === "composer" && !sheet.library.loading && !sheet.library.composer) {
                sheet.search("weekend")
                sheet.library.composeTemplate(0)
            }
            if (review.step !== "composer" || sheet.library.composer)
                running = false
        }
    }
}
