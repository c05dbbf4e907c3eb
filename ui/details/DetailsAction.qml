import QtQuick
import Tolvan.Ui

// One quick action: a rounded square with an icon, the label under it.
Item {
    id: action
    property string icon
    property string label
    property bool highlighted: false
    property var tapAction: null

    implicitWidth: 64
    implicitHeight: 40 + 6 + caption.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (typeof tapAction === "function") tapAction()

    Rectangle {
        id: square
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40; height: 40; radius: 12
        color: action.highlighted ? T.accent : T.alpha(T.accent, 0.12)
        Behavior on color { ColorAnimation { duration: T.motion(140) } }
        Icon { anchors.centerIn: parent; name: action.icon; size: 20; color: action.highlighted ? T.onAccent : T.accent }
    }
    Text {
        id: caption
        anchors.top: square.bottom
        anchors.topMargin: 6
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: action.label
        color: T.ink
        font: Type.sized(12, Font.Medium)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: if (typeof action.tapAction === "function") action.tapAction()
    }
}
