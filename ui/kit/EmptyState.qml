import QtQuick
import Tolvan.Ui

// What a list shows when it has nothing: icon, title, message, and a button only when both its
// label and its action are given.
Column {
    id: empty
    property string icon: "inbox"
    property string title
    property string message
    property string actionLabel
    property var action: null
    spacing: 8
    width: Math.min(parent ? parent.width : 360, 360)

    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: empty.icon; size: 28; color: T.alpha(T.soft, 0.55) }
    TypeText { width: parent.width; horizontalAlignment: Text.AlignHCenter; style: Type.Section; text: empty.title }
    TypeText { width: parent.width; horizontalAlignment: Text.AlignHCenter; style: Type.Secondary; text: empty.message; visible: text !== "" }
    OutlinedButton {
        objectName: "emptyAction"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: empty.actionLabel !== "" && typeof empty.action === "function"
        text: empty.actionLabel
        onClicked: empty.action()
    }
}
