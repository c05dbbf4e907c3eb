import QtQuick
import Tolvan.Ui

// The main button: a blue gradient with a soft accent shadow; while busy a spinner stands in
// for the label, it does not react, and it is drawn at 55 %.
Item {
    id: authButton
    property string label
    property bool busy: false
    property string icon
    signal pressed()
    height: 52
    opacity: busy ? 0.55 : 1
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (!busy) pressed()

    SoftShadow {
        anchors.fill: face
        radius: face.radius
        shadow: ({ dy: 6, blur: 16, color: T.alpha("#2563EB", 0.10) })
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        gradient: Gradient {
            orientation: Gradient.Horizontal
            // The lighter end of the gradient is the accent, so white reads on all of it.
            GradientStop { position: 0; color: "#2563EB" }
            GradientStop { position: 1; color: "#1D4ED8" }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: tap.pressed ? 0.12 : 0
        }
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        visible: !authButton.busy
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: authButton.label
            font: Type.sized(15, Font.DemiBold)
            color: "white"
        }
        Icon {
            visible: authButton.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: authButton.icon
            size: 18
            color: "white"
        }
    }
    Spinner {
        anchors.centerIn: parent
        visible: authButton.busy
        size: 20
        stroke: 2.2
        color: "white"
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: !authButton.busy
        cursorShape: Qt.PointingHandCursor
        onClicked: authButton.pressed()
    }
}
