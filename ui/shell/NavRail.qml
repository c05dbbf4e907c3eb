import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// The wide layout's navigation rail: five destinations, labels always shown.
Rectangle {
    id: rail
    property var sections: []
    property int current: 0
    property int unread: 0
    signal selected(int index)

    implicitWidth: 88
    color: T.card
    Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: T.hairline }

    Column {
        y: 16
        width: parent.width
        spacing: 6
        Repeater {
            model: rail.sections
            delegate: Item {
                id: dest
                required property var modelData
                required property int index
                readonly property bool isCurrent: rail.current === index
                objectName: "rail-" + modelData.label
                width: rail.width
                height: 64
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.checked: isCurrent
                Rectangle {
                    id: indicator
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    width: 56; height: 32; radius: 16
                    color: dest.isCurrent ? T.alpha(T.accent, 0.16) : "transparent"
                    NavIcon {
                        anchors.centerIn: parent
                        filled: dest.modelData.icon
                        outlined: dest.modelData.outlined
                        outlinePath: dest.modelData.outlinePath || ""
                        selected: dest.isCurrent
                    }
                    Rectangle {
                        objectName: "railBadge"
                        visible: dest.index === 0 && rail.unread > 0
                        x: parent.width / 2 + 4; y: 0
                        height: 16; radius: 8
                        width: Math.max(16, badgeText.implicitWidth + 8)
                        color: T.error
                        Text { id: badgeText; anchors.centerIn: parent; textFormat: Text.PlainText; color: T.onError; font: Type.sized(10, Font.Bold); text: rail.unread }
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: indicator.bottom
                    anchors.topMargin: 4
                    textFormat: Text.PlainText
                    color: dest.isCurrent ? T.ink : T.soft
                    font: Type.sized(12, dest.isCurrent ? Font.Bold : Font.Medium)
                    text: dest.modelData.label
                }
                MouseArea { anchors.fill: parent; onClicked: rail.selected(dest.index) }
            }
        }
    }
}
