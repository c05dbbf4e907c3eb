import QtQuick
import Tolvan.Ui

// Where the one toast floats, near the bottom of the window.
Item {
    id: host
    Rectangle {
        id: toast
        objectName: "toast"
        visible: opacity > 0
        opacity: Toast.showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: T.motion(150) } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(row.implicitWidth + 32, host.width - 32)
        height: row.implicitHeight + 24
        radius: 12
        color: T.toast
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Toast.message

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            width: Math.min(implicitWidth, host.width - 64)
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: T.toastIcon(Toast.tone)
                size: 16
                color: T.toastIconColor(Toast.tone)
            }
            Text {
                objectName: "toastText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, host.width - 88)
                text: Toast.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Type.sized(14, Font.Medium)
                color: "white"
                horizontalAlignment: Kit.alignFor(text)
            }
        }
    }
}
