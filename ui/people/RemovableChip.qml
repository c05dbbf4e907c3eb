import QtQuick
import Tolvan.Ui

// A compact chip with a name and, when it can be removed, a small remove button.
Rectangle {
    id: chip
    property string label
    property bool removable: true
    property var removeAction: null
    property var tapAction: null
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    radius: 15
    color: T.alpha(T.accent, 0.10)
    border.width: 1
    border.color: T.alpha(T.accent, 0.25)
    Accessible.role: typeof tapAction === "function" ? Accessible.Button : Accessible.StaticText
    Accessible.name: label
    Accessible.onPressAction: if (typeof tapAction === "function") tapAction()

    MouseArea {
        anchors.fill: parent
        enabled: typeof chip.tapAction === "function"
        onClicked: chip.tapAction()
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text { anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText; text: chip.label; color: T.accent; font: Type.sized(12.5, Font.DemiBold) }
        Item {
            visible: chip.removable && typeof chip.removeAction === "function"
            width: 18; height: 18
            anchors.verticalCenter: parent.verticalCenter
            objectName: "remove " + chip.label
            Accessible.role: Accessible.Button
            Accessible.name: "Remove " + chip.label
            Accessible.onPressAction: chip.removeAction()
            Icon { anchors.centerIn: parent; name: "close"; size: 14; color: T.accent }
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: chip.removeAction() }
        }
    }
}
