import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// The 48 × 48 circle beside the field: accent when it acts or works, muted otherwise.
Item {
    id: round
    property string icon
    property string label
    property bool busy: false
    property bool active: true
    signal tapped()
    signal held()
    signal released()

    width: 48
    height: 48
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (round.enabled) round.tapped()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: round.active || round.busy ? T.accent : T.field
        opacity: round.enabled || round.busy ? 1 : 0.5
    }
    Spinner { anchors.centerIn: parent; visible: round.busy; color: "white" }
    Icon {
        anchors.centerIn: parent
        visible: !round.busy
        name: round.icon
        size: 22
        color: round.active ? T.onAccent : T.soft
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        property bool holding: false
        onClicked: round.tapped()
        onPressAndHold: { holding = true; round.held() }
        onReleased: if (holding) { holding = false; round.released() }
        onCanceled: if (holding) { holding = false; round.released() }
    }
    ToolTip.visible: area.containsMouse && label !== ""
    ToolTip.text: label
    ToolTip.delay: 500
}
