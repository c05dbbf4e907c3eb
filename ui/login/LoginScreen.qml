import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// The sign-in screen. The form's state and flows live in LoginForm; this file lays them out.
Item {
    id: screen
    objectName: "login"
    signal signedIn()
    readonly property alias form: form

    LoginForm {
        id: form
        onSignedIn: screen.signedIn()
        onDropFocus: focusSink.forceActiveFocus()
    }

    // Takes the focus when a tap lands outside every field.
    Item { id: focusSink; focus: true }

    AuthBackdrop {
        anchors.fill: parent

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, content.implicitHeight + 48 + keyboardRoom)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            readonly property real keyboardRoom: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height + 12 : 0
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            TapHandler { onTapped: focusSink.forceActiveFocus() }

            Column {
                id: content
                width: Math.min(scroller.width - 40, 420)
                x: (scroller.width - width) / 2
                y: Math.max(24, (scroller.height - implicitHeight - scroller.keyboardRoom) / 2)
                spacing: 0

                BrandOrbits { anchors.horizontalCenter: parent.horizontalCenter }
                Item { width: 1; height: 14 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "TolVan"
                    font: Type.spaced(30, Font.ExtraBold, -0.8)
                    color: T.ink
                    Accessible.role: Accessible.Heading
                }
                Item { width: 1; height: 4 }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Welcome back"
                    font: Type.sized(17, Font.DemiBold)
                    color: T.ink
                }
                Item { width: 1; height: 6 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Sign in to your inbox and manage your business\nconversations, bookings and more."
                    wrapMode: Text.Wrap
                    font: Type.sized(13.5, Font.Normal)
                    lineHeight: 1.4
                    lineHeightMode: Text.ProportionalHeight
                    color: T.soft
                }
                Item { width: 1; height: 24 }

                AuthSegmented {
                    objectName: "method"
                    width: parent.width
                    options: [{ icon: "lock", label: "Password" }, { icon: "dialpad", label: "One-time code" }]
                    selectedIndex: form.method === LoginForm.Password ? 0 : 1
                    onPicked: index => form.selectMethod(index)
                }
                Item { width: 1; height: 18 }

                AuthField {
                    id: identifierField
                    width: parent.width
                    inputName: "identifierField"
                    label: "Email or phone number"
                    icon: form.looksLikePhone ? "phone" : "mail"
                    inputHints: form.looksLikePhone ? Qt.ImhDialableCharactersOnly : Qt.ImhEmailCharactersOnly
                    enabled: !form.codeSent
                    errorText: form.identifierError
                    text: form.identifier
                    onEdited: value => form.identifier = value
                    onSubmitted: form.submitIdentifier()
                }
                Item { width: 1; height: 12 }

                // Password mode.
                Column {
                    width: parent.width
                    visible: form.method === LoginForm.Password
                    spacing: 6
                    AuthField {
                        id: passwordField
                        width: parent.width
                        inputName: "passwordField"
                        label: "Password"
                        icon: "lock"
                        obscured: form.obscure
                        text: form.password
                        onEdited: value => form.password = value
                        onSubmitted: form._signInWithPassword()
                        trailing: Component {
                            IconAction {
                                objectName: "eye"
                                icon: form.obscure ? "visibility" : "visibility_off"
                                label: form.obscure ? "Show password" : "Hide password"
                                tapAction: function () { form.obscure = !form.obscure }
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: 44
                        AuthRemember {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            value: form.remember
                            onFlipped: value => form.remember = value
                        }
                        TextAction {
                            objectName: "forgot"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Forgot password?"
                            onClicked: form._forgotPassword()
                        }
                    }
                }

                // Code mode, before the code was sent.
                AuthMessage {
                    width: parent.width
                    visible: form.method === LoginForm.Code && !form.codeSent
                    icon: form.looksLikePhone ? "chat" : "mail"
                    tint: T.soft
                    text: form.looksLikePhone ? "A six-digit code will arrive on WhatsApp." : "A six-digit code will be emailed to you."
                }

                // Code mode, after sending.
                Column {
                    width: parent.width
                    visible: form.method === LoginForm.Code && form.codeSent
                    spacing: 6
                    Loader {
                        // Created when shown, so that it takes the focus at once.
                        width: parent.width
                        active: form.method === LoginForm.Code && form.codeSent
                        sourceComponent: AuthField {
                            inputName: "codeField"
                            label: "Six-digit code"
                            icon: "dialpad"
                            inputHints: Qt.ImhDigitsOnly
                            autofocus: true
                            text: form.code
                            onEdited: value => form.code = value
                            onSubmitted: form._signInWithCode()
                        }
                    }
                    TextAction {
                        objectName: "differentAddress"
                        text: "Use a different address"
                        enabled: !form.busy
                        onClicked: form.useDifferentAddress()
                    }
                }

                Item { width: 1; height: 12 }
                AuthMessage {
                    objectName: "info"
                    width: parent.width
                    visible: form.info !== ""
                    icon: "info"
                    tint: T.accent
                    text: form.info
                }
                Item { width: 1; height: form.info !== "" && form.error !== "" ? 8 : 0 }
                AuthMessage {
                    objectName: "error"
                    width: parent.width
                    visible: form.error !== ""
                    icon: "error_outline"
                    tint: T.error
                    text: form.error
                }
                Item { width: 1; height: 16 }

                AuthButton {
                    objectName: "mainButton"
                    width: parent.width
                    label: form.mainLabel
                    busy: form.busy
                    onPressed: form.submit()
                }
                // Sign in with Apple only where the platform can do it; elsewhere it could only fail.
                Item { width: 1; height: 22; visible: form.appleAvailable }
                LabelledDivider { width: parent.width; label: "or continue with"; visible: form.appleAvailable }
                Item { width: 1; height: 18; visible: form.appleAvailable }
                AuthProviderButton {
                    objectName: "apple"
                    visible: form.appleAvailable
                    width: parent.width
                    text: "Sign in with Apple"
                    pressAction: form.busy ? null : function () { form._apple() }
                    markComponent: Component { AppleMark { color: T.ink } }
                }
                Item { width: 1; height: 26 }
                AuthTrustNote { anchors.horizontalCenter: parent.horizontalCenter }
            }
        }
    }
}
