import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// A small tinted box with an icon and a label; tappable when it has an action.
Rectangle {
    id: note
    property string icon
    property string label
    property var tapAction: null
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 40
    radius: 10
    color: T.alpha(T.soft, 0.12)
    Accessible.role: typeof tapAction === "function" ? Accessible.Button : Accessible.StaticText
    Accessible.name: label
    Accessible.onPressAction: if (typeof tapAction === "function") tapAction()
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Icon { name: note.icon; size: 18; color: T.soft }
        Text { textFormat: Text.PlainText; color: T.soft; font: Type.sized(13.5, Font.Medium); text: note.label }
    }
    MouseArea {
        anchors.fill: parent
        enabled: typeof note.tapAction === "function"
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: note.tapAction()
    }
}
