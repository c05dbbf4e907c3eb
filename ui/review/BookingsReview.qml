import QtQuick
import Tolvan.Ui

// The signed-in frame on its Bookings section, for the review tool: "bookings" shows the first
// tab, "bookings-payments" the second, "booking-sheet" a booking with receipts in its sheet.
Shell {
    id: review
    Component.onCompleted: shellState.select(1)
    Timer {
        interval: 300
        running: true
        onTriggered: {
            const screen = review.findScreen(review)
            if (!screen)
                return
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
