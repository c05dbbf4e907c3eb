import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// The narrow layout's bottom bar: five equal items, the chats item with its unread counter.
Rectangle {
    id: bar
    property var sections: []
    property int current: 0
    property string badge: ""
    property string chatsName: "Chats"
    signal selected(int index)

    implicitHeight: 58
    color: T.card
    // The bar's elevation falls on the content above it.
    SoftShadow {
        objectName: "bottomShadow"
        z: -1
        width: parent.width; height: parent.height
        radius: 0
        shadow: { const s = T.shadow(T.dark); return { dy: -s.dy, blur: s.blur, color: s.color } }
    }
    Rectangle { width: parent.width; height: 1; color: T.hairline }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.sections
            delegate: Item {
                id: item
                required property var modelData
                required property int index
                readonly property bool isCurrent: bar.current === index
                objectName: "nav-" + modelData.label
                Layout.fillWidth: true
                Layout.fillHeight: true
                Accessible.role: Accessible.Button
                Accessible.name: index === 0 ? bar.chatsName : modelData.label
                Accessible.checked: isCurrent
                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Item {
                        width: 24; height: 24
                        anchors.horizontalCenter: parent.horizontalCenter
                        NavIcon {
                            anchors.centerIn: parent
                            filled: item.modelData.icon
                            outlined: item.modelData.outlined
                            outlinePath: item.modelData.outlinePath || ""
                            selected: item.isCurrent
                        }
                        Rectangle {
                            objectName: "navCounter"
                            visible: item.index === 0 && bar.badge !== ""
                            x: 14; y: -4
                            height: 16; radius: 8
                            width: Math.max(16, counter.implicitWidth + 8)
                            color: T.accent
                            Text { id: counter; anchors.centerIn: parent; textFormat: Text.PlainText; color: T.onAccent; font: Type.sized(10, Font.Bold); text: bar.badge }
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        textFormat: Text.PlainText
                        color: item.isCurrent ? T.accent : T.soft
                        font: Type.sized(10.5, item.isCurrent ? Font.Bold : Font.Medium)
                        text: item.modelData.label
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: bar.selected(item.index) }
            }
        }
    }
}
