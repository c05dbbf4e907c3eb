import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A round switch of the active call: filled white while on.
AbstractButton {
    id: toggle
    property string iconName
    property string label
    property bool on: false

    implicitWidth: Math.max(58, caption.implicitWidth)
    implicitHeight: 58 + 8 + caption.implicitHeight
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.onPressAction: toggle.clicked()

    background: null
    contentItem: Item {
        Rectangle {
            id: circle
            anchors.horizontalCenter: parent.horizontalCenter
            width: 58; height: 58; radius: 29
            color: toggle.on ? "white" : Qt.rgba(1, 1, 1, 0.14)
            Icon { anchors.centerIn: parent; name: toggle.iconName; size: 26; color: toggle.on ? "#0B1220" : "white" }
        }
        Text {
            id: caption
            anchors.top: circle.bottom
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            text: toggle.label
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.7)
            font: Type.sized(12, Font.Medium)
        }
    }
}
