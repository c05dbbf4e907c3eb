import QtQuick
import Tolvan.Ui

// The call screen of a ringing call, for the review tool.
CallScreen {
    stage: "ringing"
    name: "Salma Al-Harthy"
    from: "+968 9900 1122"
    statusText: "WhatsApp call"
}
