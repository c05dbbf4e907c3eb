import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Tolvan.Ui

// A round 44 × 44 tap target with an icon; the label is its tooltip and its accessible name.
Item {
    id: action
    property string icon
    property string label
    property var tapAction: null
    property color tint: T.soft

    width: 44
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (typeof tapAction === "function") tapAction()

    Ripple {
        anchors.fill: parent
        clipRadius: width / 2
        pressed: tapArea.pressed
        active: tapArea.pressed || tapArea.containsMouse
        color: T.alpha(T.ink, 0.08)
    }
    Icon { anchors.centerIn: parent; name: action.icon; size: 20; color: action.tint }
    MouseArea {
        id: tapArea
        anchors.fill: parent
        hoverEnabled: true
        enabled: typeof action.tapAction === "function"
        onClicked: action.tapAction()
    }
    ToolTip.visible: tapArea.containsMouse && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500
}
