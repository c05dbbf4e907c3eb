import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// For review pictures: the details panel in its narrow-window sheet over the open conversation.
Rectangle {
    objectName: "detailsSheetReview"
    color: T.page
    DetailsSheet {
        id: sheet
        Component.onCompleted: open()
        closePolicy: Popup.NoAutoClose
        DetailsPanel { anchors.fill: parent }
    }
}
