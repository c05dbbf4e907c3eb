import QtQuick
import Tolvan.Ui

// A loading placeholder shaped like a list row.
Item {
    implicitHeight: 64
    implicitWidth: 320
    Accessible.role: Accessible.Indicator
    Accessible.name: "Loading"
    Skeleton { id: dot; x: 16; anchors.verticalCenter: parent.verticalCenter; width: 40; height: 40; radius: 20 }
    Column {
        anchors.left: dot.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Skeleton { width: 130; height: 13; radius: 6 }
        Skeleton { width: parent.width; height: 11; radius: 6 }
    }
}
