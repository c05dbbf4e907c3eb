import QtQuick
import Tolvan.Ui

// The signed-in frame on its Bookings section, for the review tool: "bookings" shows the first
// tab, "bookings-payments" the second, "booking-sheet" a booking with receipts in its sheet.
// The review tool signs in after the frame is up, so the screen loads again once it has.
Shell {
    id: review
    Component.onCompleted: shellState.select(1)
    Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            const screen = review.findScreen(review)
            if (!screen || !App.root || !App.root.signedIn)
                return
            stop()
            screen.model.load()
            if (Screens.forced === "bookings-payments")
                screen.currentTab = 1
            else if (Screens.forced === "booking-sheet")
                Bookings.showOrderDetails(screen, "ord_1046")
        }
    }
    function findScreen(item) {
        if (item.objectName === "bookingsScreen")
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findScreen(item.children[i])
            if (found)
                return found
        }
        return null
    }
}
