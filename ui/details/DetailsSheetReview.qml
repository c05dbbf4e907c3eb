import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// For review pictures: the details panel in its narrow-window sheet over the open conversation.
Rectangle {
    objectName: "detailsSheetReview"
    color: T.page
    DetailsSheet {
        id: sheet
        Component.onCompleted: open()
        closePolicy: 0
        DetailsPanel { anchors.fill: parent }
    }
}
