import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// The theme's outlined button: hairline border, at least 44 high, label 14.5 / 600.
Button {
    id: button
    property string mark
    topInset: 0
    bottomInset: 0
    implicitHeight: 44
    padding: 10
    leftPadding: 16
    rightPadding: 16
    font: Type.sized(14.5, Font.DemiBold)
    opacity: enabled ? 1 : 0.55
    Accessible.role: Accessible.Button
    Accessible.name: text
    background: Rectangle {
        radius: 10
        color: T.card
        border.width: 1
        border.color: T.hairline
        Ripple {
            anchors.fill: parent
            clipRadius: parent.radius
            pressed: button.pressed
            active: button.down || button.visualFocus
            color: T.alpha(T.ink, 0.08)
        }
    }
    contentItem: Text {
        text: button.text
        font: button.font
        color: T.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
