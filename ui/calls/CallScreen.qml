import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// The full-window call screen: the caller, the call's status or clock, Mute and Speaker during
// the call, and Answer / Decline / End. It draws what it is given and reports taps.
Rectangle {
    id: callScreen
    objectName: "callScreen"
    property string stage: "ringing"
    property string name: "Unknown"
    property string from
    property string statusText
    property bool muted: false
    property bool speakerOn: true
    property bool endable: true

    signal answer()
    signal decline()
    signal end()
    signal mute()
    signal speaker()

    color: "#0B1220"
    readonly property bool ringing: stage === "ringing"
    readonly property bool active: stage === "active"

    // Flexible space above and below the caller in two and three shares.
    readonly property real freeSpace: Math.max(0, height - caller.height - controls.height - 48)

    Column {
        id: caller
        y: callScreen.freeSpace * 2 / 5
        width: parent.width - 48
        x: 24
        spacing: 0

        Avatar {
            anchors.horizontalCenter: parent.horizontalCenter
            name: callScreen.name
            size: 108
        }
        Item { width: 1; height: 20 }
        Text {
            objectName: "callName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: callScreen.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font: Type.sized(26, Font.Bold)
        }
        Item { width: 1; height: 8 }
        // The clock's digits keep their places as they change.
        Item {
            objectName: "callStatus"
            property string text: callScreen.statusText
            anchors.horizontalCenter: parent.horizontalCenter
            width: callScreen.active ? digits.width : plain.implicitWidth
            height: plain.implicitHeight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Text {
                id: plain
                visible: !callScreen.active
                text: callScreen.statusText
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font: Type.sized(15, Font.Medium)
            }
            Row {
                id: digits
                visible: callScreen.active
                Repeater {
                    model: callScreen.active ? callScreen.statusText.split("") : []
                    Text {
                        required property string modelData
                        width: modelData === ":" ? implicitWidth : zero.advanceWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font: plain.font
                    }
                }
            }
            TextMetrics { id: zero; font: plain.font; text: "0" }
        }
        Item { width: 1; height: 6; visible: numberText.visible }
        Text {
            id: numberText
            objectName: "callFrom"
            visible: callScreen.from !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: callScreen.from
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.45)
            font: Type.sized(13, Font.Normal)
        }
    }

    Column {
        id: controls
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        width: parent.width
        spacing: 36

        Row {
            objectName: "callToggles"
            visible: callScreen.active
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 32
            CallToggle {
                objectName: "muteToggle"
                label: callScreen.muted ? "Unmute" : "Mute"
                iconName: callScreen.muted ? "mic_off" : "mic"
                on: callScreen.muted
                onClicked: callScreen.mute()
            }
            CallToggle {
                objectName: "speakerToggle"
                label: "Speaker"
                iconName: callScreen.speakerOn ? "volume_up" : "hearing"
                on: callScreen.speakerOn
                onClicked: callScreen.speaker()
            }
        }

        // Ringing: Decline and Answer spread evenly.
        Row {
            visible: callScreen.ringing
            anchors.horizontalCenter: parent.horizontalCenter
            readonly property real gap: Math.min(160, (callScreen.width - 2 * declineButton.width) / 3)
            spacing: gap
            CallBigButton {
                id: declineButton
                objectName: "declineButton"
                label: "Decline"
                iconName: "call_end"
                fill: "#DC2626"
                onClicked: callScreen.decline()
            }
            CallBigButton {
                objectName: "answerButton"
                label: "Answer"
                iconName: "call"
                fill: "#16A34A"
                onClicked: callScreen.answer()
            }
        }

        CallBigButton {
            objectName: "endButton"
            visible: !callScreen.ringing
            enabled: callScreen.endable
            anchors.horizontalCenter: parent.horizontalCenter
            label: "End"
            iconName: "call_end"
            fill: "#DC2626"
            onClicked: callScreen.end()
        }
    }
}
