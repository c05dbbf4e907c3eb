import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
    Button {
        objectName: "emptyAction"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: empty.actionLabel !== "" && typeof empty.action === "function"
        flat: true
        text: empty.actionLabel
        font: Type.sized(14.5, Font.DemiBold)
        Material.foreground: T.accent
        background: Rectangle { implicitHeight: 44; radius: 10; color: "transparent"; border.width: 1; border.color: T.hairline }
        onClicked: empty.action()
    }
}
