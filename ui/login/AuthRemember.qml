import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tolvan.Ui

// The remember switch: a check box with "Remember me"; reports the flipped value.
CheckBox {
    id: box
    objectName: "remember"
    property bool value: true
    signal flipped(bool value)
    checked: value
    text: "Remember me"
    font: Type.sized(14, Font.Medium)
    padding: 0
    Material.accent: T.accent
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    onToggled: flipped(checked)
    contentItem: Text {
        leftPadding: box.indicator.width + 4
        text: box.text
        font: box.font
        color: T.ink
        verticalAlignment: Text.AlignVCenter
    }
}
