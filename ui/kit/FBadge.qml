import QtQuick
import Tolvan.Ui

// A fully rounded pill tinted with its colour, with an optional icon.
Rectangle {
    id: fbadge
    property string label
    property color tint: T.accent
    property string icon
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22
    radius: height / 2
    color: T.alpha(tint, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon { visible: fbadge.icon !== ""; name: fbadge.icon; size: 11; color: fbadge.tint; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: fbadge.label
            textFormat: Text.PlainText
            font: Type.sized(11, Font.Bold)
            color: fbadge.tint
        }
    }
}
