import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tolvan.Ui

// The application frame: the theme, the toast, and the one top-level screen the root chooses.
ApplicationWindow {
    id: window
    title: "TolVan"
    width: 1280
    height: 800
    visible: true
    color: T.page

    Material.theme: T.dark ? Material.Dark : Material.Light
    Material.accent: T.accent
    Material.primary: T.accent
    Material.background: T.page
    Material.foreground: T.ink

    font: Type.font(Type.Body)

    readonly property var root: App.root
    readonly property string screenName: Screens.forced !== "" ? Screens.forced : nameFor(root ? root.screen : InboxApp.SplashScreen)

    function nameFor(screen) {
        switch (screen) {
        case InboxApp.UpgradeScreen: return "upgrade"
        case InboxApp.LoginScreen: return "login"
        case InboxApp.SignedInScreen: return "signed-in"
        default: return "splash"
        }
    }

    // Gives a screen its inputs from the root.
    function attach(item) {
        if (!item || !window.root)
            return
        if (item.hasOwnProperty("storeUrl")) {
            item.message = Qt.binding(() => window.root.upgradeMessage)
            item.storeUrl = Qt.binding(() => window.root.storeUrl)
        }
        if (item.signedIn !== undefined && typeof item.signedIn.connect === "function")
            item.signedIn.connect(() => window.root._onSignedIn())
    }

    // The signed-in frame is wrapped by the call overlay; other screens never show a call.
    CallOverlay {
        anchors.fill: parent
        calls: window.screenName === "signed-in" && window.root ? window.root.calls : null

        Loader {
            id: home
            objectName: "home"
            anchors.fill: parent
            source: Screens.urlFor(window.screenName)
            onLoaded: window.attach(item)
        }
    }

    ToastHost {
        anchors.fill: parent
        z: 100
    }
}
