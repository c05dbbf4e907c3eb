import QtQuick
import Tolvan.Ui

// The signed-in frame on its "Calls" section, for the review tool (sign in with --sign-in).
Item {
    objectName: "shellCallsReview"
    Loader {
        anchors.fill: parent
        active: App.root !== null && App.root.signedIn && App.root.chat !== null
        sourceComponent: Shell {
            Component.onCompleted: shellState.select(3)
        }
    }
}
