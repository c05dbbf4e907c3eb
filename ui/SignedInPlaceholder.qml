import QtQuick
import Tolvan.Ui

// What a signed-in staff member sees until the conversation shell takes its place.
Rectangle {
    objectName: "signedIn"
    color: T.page
    Column {
        anchors.centerIn: parent
        spacing: 8
        TolvanMark { anchors.horizontalCenter: parent.horizontalCenter; size: 64 }
        TypeText {
            anchors.horizontalCenter: parent.horizontalCenter
            style: Type.Section
            text: "Signed in"
        }
    }
}
