import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// For review pictures: the new-chat sheet over the page, with the signed-in workspace's contacts.
Rectangle {
    objectName: "composeSheetReview"
    color: T.page
    ComposeSheet {
        store: App.root ? App.root.chat : null
        closePolicy: Popup.NoAutoClose
        // Opened once the signed-in store is there, so the sheet loads that workspace's contacts.
        onStoreChanged: if (store && !opened) open()
        Component.onCompleted: if (store) open()
    }
}
