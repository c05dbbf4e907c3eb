import QtQuick
import Tolvan.Ui

// The sign-in screen in one-time-code mode, with a phone number typed, for the review tool.
LoginScreen {
    Component.onCompleted: {
        form.selectMethod(1)
        form.identifier = "+968 9111 0003"
    }
}
