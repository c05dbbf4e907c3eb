import QtQuick
import QtQuick.Controls
import Tolvan.Ui

ApplicationWindow {
    id: window
    title: "TolVan"
    width: 1280
    height: 800
    visible: true

    readonly property var root: App.root

    Loader {
        id: home
        objectName: "home"
        anchors.fill: parent
        sourceComponent: {
            switch (window.root ? window.root.screen : InboxApp.SplashScreen) {
            case InboxApp.UpgradeScreen: return upgrade
            case InboxApp.LoginScreen: return login
            case InboxApp.SignedInScreen: return signedIn
            default: return splash
            }
        }
    }

    Component { id: splash; StatePlaceholder { objectName: "splash"; label: "Starting TolVan" } }
    Component { id: upgrade; StatePlaceholder { objectName: "upgrade"; label: "Update required" } }
    Component { id: login; StatePlaceholder { objectName: "login"; label: "Sign in" } }
    Component { id: signedIn; StatePlaceholder { objectName: "signedIn"; label: "Signed in" } }
}
