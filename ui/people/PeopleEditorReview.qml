import QtQuick
import Tolvan.Ui

// For review pictures: the Contacts section once signed in, and with `editor` set, the editor
// open on its first contact (a new contact when there is none).
PeopleScreen {
    id: review
    objectName: "peopleReview"
    property bool editor: true
    property bool loaded: false
    property bool shown: false
    // A pinned screen exists before the sign-in; it loads again once signed in.
    Connections {
        target: App.root
        function onChanged() {
            if (!review.loaded && App.root.signedIn) {
                review.loaded = true
                review.model.load()
            }
        }
    }
    Connections {
        target: review.model
        function onChanged() {
            if (!review.editor || review.shown || !review.loaded || review.model.loading)
                return
            review.shown = true
            review.edit(review.model.idAt(0))
        }
    }
}
