import QtQuick
import Tolvan.Ui

// A conversation tile that can be dragged either way; released past the threshold it acts, and
// it always springs back. Tapped, it opens the conversation.
Item {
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

    // How far the tile is pulled: positive towards the end edge, negative towards the start.
    property real offset: 0
    readonly property real threshold: width * 0.4
    implicitHeight: tile.implicitHeight + 8
    clip: true

    // Start edge towards the end: opening, labelled by whether there is something unread.
    Rectangle {
        objectName: "swipeOpen"
        x: 16; y: 4
        width: row.width - 32; height: tile.height
        radius: 14
        visible: row.offset > 0
        color: T.accent
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 20; spacing: 8
            // Opening reads the conversation, so without unread messages the action is called what it does.
            Icon { name: row.unreadCount > 0 ? "mark_chat_read" : "open_in_new"; color: T.onAccent }
            Text { objectName: "swipeOpenLabel"; textFormat: Text.PlainText; color: T.onAccent; font: Type.sized(14, Font.Bold); text: row.unreadCount > 0 ? "Mark Read" : "Open" }
        }
    }
    // End edge towards the start: archive.
    Rectangle {
        objectName: "swipeArchive"
        x: 16; y: 4
        width: row.width - 32; height: tile.height
        radius: 14
        visible: row.offset < 0
        color: T.amber
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right; anchors.rightMargin: 20; spacing: 8
            Text { textFormat: Text.PlainText; color: T.onAmber; font: Type.sized(14, Font.Bold); text: "Archive" }
            Icon { name: "archive"; color: T.onAmber }
        }
    }

    InboxTile {
        id: tile
        x: 16 + row.offset
        y: 4
        width: row.width - 32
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
        current: row.selected
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        onTranslationChanged: if (active) row.offset = translation.x
        onActiveChanged: {
            if (active) {
                spring.stop()
                return
            }
            if (Math.abs(row.offset) >= row.threshold)
                row.complete(row.offset > 0)
            spring.start()
        }
    }
    NumberAnimation {
        id: spring
        target: row
        property: "offset"
        to: 0
        duration: T.motion(220)
        easing.type: Easing.OutCubic
    }
    TapHandler {
        onTapped: row.open(row.conversationId)
    }

    // Neither action removes the row. Opening leaves the screen as it is; there is no archive request,
    // so the toast says the conversation stays rather than claiming it was archived.
    function complete(towardsEnd) {
        if (towardsEnd) {
            const store = App.root ? App.root.chat : null
            if (store)
                store.openById(conversationId)
            Toast.notifyFor("Opened conversation with " + name, 1000)
        } else {
            Toast.notifyFor("Archiving is not available yet; " + name + " stays in the inbox", 1000)
        }
    }
}
