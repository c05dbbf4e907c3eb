import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A conversation tile that can be swiped either way; the row always springs back.
SwipeDelegate {
    id: row
    required property string conversationId
    required property string name
    required property string phone
    required property bool showPhone
    required property int unreadCount
    required property string unreadText
    required property bool botActive
    required property string preview
    required property string stamp
    property bool selected: false
    property bool focused: false
    signal open(string id)

    padding: 0
    topPadding: 4; bottomPadding: 4; leftPadding: 16; rightPadding: 16
    background: Item {}
    onClicked: row.open(conversationId)

    contentItem: InboxTile {
        conversationId: row.conversationId
        name: row.name
        phone: row.phone
        showPhone: row.showPhone
        unreadCount: row.unreadCount
        unreadText: row.unreadText
        botActive: row.botActive
        preview: row.preview
        stamp: row.stamp
        selected: row.selected || row.focused
        tapAction: () => row.open(row.conversationId)
    }

    swipe.left: Rectangle {
        width: row.width; height: row.height
        color: T.accent
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 24; spacing: 8
            Icon { name: row.unreadCount > 0 ? "mark_chat_read" : "mark_chat_unread"; color: "white" }
            Text { textFormat: Text.PlainText; color: "white"; font: Type.sized(14, Font.Bold); text: row.unreadCount > 0 ? "Mark Read" : "Unread" }
        }
    }
    swipe.right: Rectangle {
        width: row.width; height: row.height
        color: "#FF8F00"
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right; anchors.rightMargin: 24; spacing: 8
            Text { textFormat: Text.PlainText; color: "white"; font: Type.sized(14, Font.Bold); text: "Archive" }
            Icon { name: "archive"; color: "white" }
        }
    }
    swipe.onCompleted: {
        const store = App.root ? App.root.chat : null
        if (swipe.position > 0) {
            if (store) store.openById(conversationId)
            Toast.notifyFor("Opened conversation with " + name, 1000)
        } else {
            Toast.notifyFor("Archived conversation with " + name, 1000)
        }
        swipe.close()
    }
}
