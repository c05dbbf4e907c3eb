import QtQuick
import Tolvan.Ui

// The call screen of a call under way, muted, for the review tool.
CallScreen {
    stage: "active"
    name: "Salma Al-Harthy"
    from: "+968 9900 1122"
    statusText: "04:27"
    muted: true
    speakerOn: true
}
