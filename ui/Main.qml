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

        // The screen shown; `item` is the current screen's top item, whichever loader holds it.
        Item {
            id: home
            objectName: "home"
            anchors.fill: parent
            readonly property bool signedIn: window.screenName === "signed-in"
            // A restored session's frame is built beneath the start screen, so that when the
            // start screen ends only the inbox's rows are left to draw. It takes no input until shown.
            readonly property bool frameAhead: window.screenName === "splash" && !!window.root
                                               && window.root.signedInAhead && Screens.forced === ""
            readonly property Item item: signedIn ? frame.item : other.item

            Loader {
                id: frame
                anchors.fill: parent
                active: home.signedIn || home.frameAhead
                enabled: home.signedIn
                source: Screens.urlFor("signed-in")
                onLoaded: window.attach(item)
            }
            Loader {
                id: other
                anchors.fill: parent
                active: !home.signedIn
                // Never the signed-in frame's address, even for the moment before `active` follows.
                source: home.signedIn ? "" : Screens.urlFor(window.screenName)
                onLoaded: window.attach(item)
            }
        }
    }

    ToastHost {
        anchors.fill: parent
        z: 100
    }
}
