import QtQuick
import Tolvan.Ui

// The composer alone under an open conversation, in one of its states, for the review tool:
// --composer-state empty | typing | recording | sheet | payment
Rectangle {
    id: review
    color: T.page
    readonly property string mode: {
        const args = Qt.application.arguments
        const at = args.indexOf("--composer-state")
        return at >= 0 && at + 1 < args.length ? args[at + 1] : "empty"
    }
    readonly property string openId: App.root.chat ? App.root.chat.openId : ""

    Text {
        anchors.centerIn: parent
        text: "Conversation " + review.openId
        color: T.soft
        font: Type.font(Type.Secondary)
        textFormat: Text.PlainText
    }
    Composer {
        id: composer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        store: App.root.chat
    }
    // The bar as it stands while a note records (this machine has no microphone to hold).
    Rectangle {
        visible: review.mode === "recording"
        anchors.fill: composer
        color: T.card
        RecordingBar {
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
            elapsed: "00:07"
        }
    }
    Timer {
        running: review.openId !== ""
        interval: 600
        onTriggered: {
            if (review.mode === "typing") composer.model.text = "/a"
            else if (review.mode === "sheet") composer.openAttachments()
            else if (review.mode === "payment") composer.model.attach("payment")
        }
    }
}
