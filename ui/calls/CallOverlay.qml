import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// Shows what it wraps, and over everything the call screen while a call is not idle; a ringing
// call also brings the window forward, notifies and rings.
Item {
    id: overlay
    objectName: "callOverlay"
    default property alias content: holder.data
    property var calls: null

    CallOverlayState {
        id: callState
        objectName: "callState"
        calls: overlay.calls
    }

    CallAlert {
        objectName: "callAlert"
        calls: overlay.calls
        window: overlay.Window.window
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Popup {
        id: sheet
        objectName: "callPopup"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        // Above any sheet or dialog the wrapped screens have open.
        z: 1000
        modal: true
        dim: false
        focus: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        visible: callState.shown
        enter: null
        exit: null
        background: null

        contentItem: CallScreen {
            stage: callState.stage
            name: callState.name
            from: callState.from
            statusText: callState.statusText
            muted: callState.muted
            speakerOn: callState.speakerOn
            endable: callState.endable
            onAnswer: callState.answer()
            onDecline: callState.decline()
            onEnd: callState.end()
            onMute: callState.toggleMute()
            onSpeaker: callState.toggleSpeaker()
        }

        // Keys of the call; they act only in the state they belong to.
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: sheet.visible && callState.stage === "ringing"
            onActivated: callState.answer()
        }
        Shortcut {
            sequence: "Esc"
            enabled: sheet.visible && callState.stage === "ringing"
            onActivated: callState.decline()
        }
        Shortcut {
            sequence: "M"
            enabled: sheet.visible && callState.stage === "active"
            onActivated: callState.toggleMute()
        }
    }
}
