import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A round call button: a white icon on its colour, its label under it.
AbstractButton {
    id: big
    property string iconName
    property color fill
    property string label

    implicitWidth: Math.max(72, caption.implicitWidth)
    implicitHeight: 72 + 8 + caption.implicitHeight
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: big.clicked()

    background: null
    contentItem: Item {
        Rectangle {
            id: circle
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72; height: 72; radius: 36
            color: big.fill
            opacity: big.enabled ? 1 : 0.5
            Rectangle { anchors.fill: parent; radius: 36; color: "white"; opacity: big.pressed ? 0.18 : big.hovered ? 0.08 : 0 }
            Icon { anchors.centerIn: parent; name: big.iconName; size: 30; color: "white" }
        }
        Text {
            id: caption
            anchors.top: circle.bottom
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            text: big.label
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.8)
            font: Type.sized(13, Font.Medium)
        }
    }
}
