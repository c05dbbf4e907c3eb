import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// Stands in for the message thread until it is built: the open conversation's name and its
// back and details actions.
Rectangle {
    id: thread
    property var store: null
    property bool backable: false
    signal back()
    signal details()
    color: T.page
    readonly property string openId: store ? store.openId : ""

    RowLayout {
        id: bar
        width: parent.width
        height: 56
        spacing: 8
        IconAction { visible: thread.backable; objectName: "threadBack"; icon: "arrow_back"; label: "Back"; tapAction: () => thread.back(); Layout.leftMargin: 8 }
        Text { Layout.fillWidth: true; Layout.leftMargin: thread.backable ? 0 : 16; textFormat: Text.PlainText; elide: Text.ElideRight; color: T.ink; font: Type.font(Type.Section); text: thread.openId === "" ? "" : "Conversation" }
        IconAction { objectName: "threadDetails"; visible: thread.openId !== ""; icon: "info_outline"; label: "Customer details"; tapAction: () => thread.details(); Layout.rightMargin: 8 }
    }
    EmptyState {
        anchors.centerIn: parent
        width: parent.width - 48
        icon: "forum"
        title: thread.openId === "" ? "Pick a conversation" : "Messages"
        message: thread.openId === "" ? "Choose someone from the list to read and answer." : "The message thread is not available in this build yet."
    }
}
