import QtQuick
import Tolvan.Ui

// The F screens' empty state: an icon on a tinted tile, title, message, and a filled button only
// when both its label and its action are given.
Column {
    id: fempty
    property string icon: "inbox"
    property string title
    property string message
    property string actionLabel
    property var action: null
    spacing: 10
    width: Math.min(parent ? parent.width : 360, 360)

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64; height: 64; radius: 18
        color: T.alpha(T.accent, 0.10)
        Icon { anchors.centerIn: parent; name: fempty.icon; size: 30; color: T.accent }
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: fempty.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Type.sized(16, Font.Bold)
        color: T.ink
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: fempty.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Type.sized(14, Font.Normal)
        color: T.soft
    }
    // The kit's own filled button: the base style's highlighted button takes the window colour here.
    FilledButton {
        objectName: "emptyAction"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: fempty.actionLabel !== "" && typeof fempty.action === "function"
        text: fempty.actionLabel
        onClicked: fempty.action()
    }
}
