import QtQuick
import Tolvan.Ui

// Amber bar while the realtime stream is not connected; takes no space otherwise.
Rectangle {
    id: banner
    objectName: "connectionBanner"
    property bool connected: false
    color: T.amber
    clip: true
    visible: implicitHeight > 0.5
    implicitHeight: connected ? 0 : 32
    Behavior on implicitHeight { NumberAnimation { duration: T.motion(300) } }
    Row {
        anchors.centerIn: parent
        spacing: 8
        visible: !banner.connected
        Spinner { width: 14; height: 14; color: T.onAmber; anchors.verticalCenter: parent.verticalCenter }
        Text { textFormat: Text.PlainText; color: T.onAmber; font: Type.sized(13, Font.Medium); text: "Connecting to WhatsApp server…" }
    }
}
