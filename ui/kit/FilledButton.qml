import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// The theme's filled button: accent fill, at least 48 high, label 15 / 600.
Button {
    id: button
    topInset: 0
    bottomInset: 0
    implicitHeight: 48
    padding: 12
    leftPadding: 20
    rightPadding: 20
    font: Type.sized(15, Font.DemiBold)
    Accessible.role: Accessible.Button
    Accessible.name: text
    contentItem: Text {
        text: button.text
        font: button.font
        color: T.onAccent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 10
        color: button.enabled ? T.accent : T.alpha(T.accent, 0.4)
        Ripple {
            anchors.fill: parent
            clipRadius: parent.radius
            pressed: button.pressed
            active: button.down || button.visualFocus
            color: T.alpha(T.onAccent, 0.18)
        }
    }
}
