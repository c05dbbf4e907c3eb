import QtQuick
import Tolvan.Ui

// For review pictures: the Contacts section with the editor open on its first contact, or on a
// new contact when there is none.
PeopleScreen {
    id: review
    objectName: "peopleEditorReview"
    property bool shown: false
    Connections {
        target: review.model
        function onChanged() {
            if (review.shown || review.model.loading)
                return
            review.shown = true
            review.edit(review.model.idAt(0))
        }
    }
}
