import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// The theme's text button: accent label 14.5 / 600, at least 44 high.
Button {
    id: button
    topInset: 0
    bottomInset: 0
    implicitHeight: 44
    padding: 8
    flat: true
    font: Type.sized(14.5, Font.DemiBold)
    opacity: enabled ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: text
    background: Rectangle {
        radius: 8
        color: "transparent"
        Ripple {
            anchors.fill: parent
            clipRadius: parent.radius
            pressed: button.pressed
            active: button.down || button.visualFocus
            color: T.alpha(T.accent, 0.12)
        }
    }
    contentItem: Text {
        text: button.text
        font: button.font
        color: T.accent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
