import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// Whether the live connection stands: green "Live", or amber "Reconnecting" with a spinner.
Rectangle {
    id: badge
    property bool connected: false
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 24
    radius: height / 2
    color: connected ? "#ECFDF5" : "#FFFBEB"
    Accessible.role: Accessible.StaticText
    Accessible.name: connected ? "Connected" : "Reconnecting"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            visible: badge.connected
            anchors.verticalCenter: parent.verticalCenter
            width: 7; height: 7; radius: 3.5
            color: "#047857"
        }
        Spinner {
            visible: !badge.connected
            anchors.verticalCenter: parent.verticalCenter
            size: 11; stroke: 1.6; color: "#B45309"
        }
        Text {
            text: badge.connected ? "Live" : "Reconnecting"
            font: Type.sized(12, Font.Bold)
            color: badge.connected ? "#047857" : "#B45309"
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: connected && hover.hovered
    ToolTip.text: "Connected — messages arrive as they are sent"
}
