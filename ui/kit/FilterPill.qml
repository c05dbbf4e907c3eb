import QtQuick
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// A rounded filter choice with an optional count.
Rectangle {
    id: pill
    property string label
    property bool selected: false
    property int count: 0
    property var tapAction: null

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 36
    radius: height / 2
    color: selected ? T.accent : T.card
    border.width: selected ? 0 : 1
    border.color: T.hairline
    Behavior on color { ColorAnimation { duration: T.motion(140) } }

    Accessible.role: Accessible.Button
    Accessible.name: Kit.pillLabel(label, count)
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.selected: selected
    Accessible.onPressAction: if (typeof tapAction === "function") tapAction()

    Ripple {
        anchors.fill: parent
        clipRadius: pill.radius
        pressed: tapArea.pressed
        active: tapArea.pressed
        color: T.alpha(pill.selected ? T.onAccent : T.accent, 0.12)
    }
    MouseArea {
        id: tapArea
        anchors.fill: parent
        enabled: typeof pill.tapAction === "function"
        onClicked: pill.tapAction()
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.label
            textFormat: Text.PlainText
            font: Type.sized(13.5, Font.DemiBold)
            color: pill.selected ? T.onAccent : T.ink
        }
        Rectangle {
            objectName: "countChip"
            visible: pill.count > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(20, countText.implicitWidth + 10)
            height: 20
            radius: 10
            // On the selected pill the chip is a solid plate: a translucent one leaves its count below 4.5:1.
            color: pill.selected ? T.onAccent : T.alpha(T.accent, 0.12)
            Text {
                id: countText
                anchors.centerIn: parent
                text: pill.count
                font: Type.sized(11, Font.Bold)
                color: T.accentStrong
            }
        }
    }
}
