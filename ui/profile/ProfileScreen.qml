import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tolvan.Ui

// The staff member's own page: who is signed in, workspaces, account, role, alerts, appearance,
// devices, and signing out.
Rectangle {
    id: screen
    objectName: "profileScreen"
    color: T.page

    ProfileModel {
        id: profile
        objectName: "profileModel"
        root: App.root
        onUnsentBeforeSwitch: (slug, count) => { switchDialog.slug = slug; switchDialog.open() }
    }

    Flickable {
        id: scroller
        objectName: "profileScroller"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageDown) { scroller.contentY = Math.min(scroller.contentHeight - scroller.height, scroller.contentY + scroller.height * 0.9); event.accepted = true }
            else if (event.key === Qt.Key_PageUp) { scroller.contentY = Math.max(0, scroller.contentY - scroller.height * 0.9); event.accepted = true }
        }

        ColumnLayout {
            id: column
            x: Math.max(16, (scroller.width - 680) / 2)
            y: 24
            width: Math.min(680, scroller.width - 32)
            spacing: 22

            // While the profile loads: two placeholder blocks and nothing else.
            Repeater {
                model: profile.loading ? 2 : 0
                Skeleton { Layout.fillWidth: true; Layout.preferredHeight: 84; radius: 14 }
            }

            Panel {
                objectName: "profileHeader"
                visible: !profile.loading
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 16
                    Item {
                        implicitWidth: 68; implicitHeight: 68
                        Avatar {
                            objectName: "profileAvatar"
                            size: 68
                            name: profile.hasProfile ? profile.name : "?"
                            imageUrl: profile.avatarUrl
                        }
                        AbstractButton {
                            id: camera
                            objectName: "changePicture"
                            width: 28; height: 28
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            Accessible.role: Accessible.Button
                            Accessible.name: "Change picture"
                            ToolTip.visible: hovered
                            ToolTip.text: "Change picture"
                            background: Rectangle { radius: 14; color: T.accent; border.width: 2; border.color: T.card }
                            contentItem: Item {
                                Icon { anchors.centerIn: parent; visible: !profile.uploading; name: "photo_camera"; size: 15; color: T.onAccent }
                                Spinner { anchors.centerIn: parent; visible: profile.uploading; size: 14; stroke: 2; color: "white" }
                            }
                            onClicked: if (profile.beginPicture()) pictureDialog.open()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            objectName: "profileName"
                            Layout.fillWidth: true
                            text: profile.name
                            textFormat: Text.PlainText
                            font: Type.sized(18, Font.Bold)
                            color: T.ink
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            horizontalAlignment: Kit.alignFor(text)
                        }
                        TypeText { Layout.fillWidth: true; style: Type.Secondary; text: profile.email; elide: Text.ElideRight; maximumLineCount: 1 }
                        StatusBadge { visible: profile.roleBadge !== ""; label: profile.roleBadge; tone: Tone.Brand }
                    }
                }
            }

            ProfileSection {
                objectName: "workspaceSection"
                visible: !profile.loading && profile.workspaces.count >= 2
                Layout.fillWidth: true
                title: "Workspace"
                footnote: "You belong to more than one business. Everything in the app — conversations, contacts, bookings — is whichever is chosen here."
                Repeater {
                    model: profile.workspaces
                    ProfileRow {
                        required property string slug
                        required property string name
                        required property string role
                        readonly property bool chosen: slug === profile.currentWorkspace
                        objectName: "workspace-" + slug
                        icon: chosen ? "check_circle" : "business"
                        iconColor: chosen ? T.accent : T.soft
                        title: name
                        subtitle: role
                        untrusted: true
                        Accessible.selected: chosen
                        tapAction: chosen || profile.leaving ? null : () => profile.switchTo(slug)
                    }
                }
            }

            ProfileSection {
                visible: !profile.loading
                Layout.fillWidth: true
                title: "Account"
                ProfileRow {
                    objectName: "editDetails"
                    icon: "badge"
                    title: "Name, email and phone"
                    subtitle: profile.phoneLine
                    tapAction: profile.hasProfile ? () => detailsSheet.open() : null
                }
                ProfileRow {
                    objectName: "changePassword"
                    icon: "lock_outline"
                    title: "Password"
                    subtitle: "Change it"
                    tapAction: () => passwordSheet.open()
                }
            }

            ProfileSection {
                visible: !profile.loading
                Layout.fillWidth: true
                title: "Subscription & Role Access"
                footnote: "Features and limits are determined by your active workspace subscription plan and account role."
                ProfileRow {
                    objectName: "planRow"
                    icon: "workspace_premium"
                    title: "Workspace Plan"
                    subtitle: "Growth"
                    tapAction: () => planSheet.open()
                }
                ProfileRow {
                    objectName: "roleRow"
                    icon: "admin_panel_settings"
                    title: "Role Permissions"
                    subtitle: profile.roleAccess
                    tapAction: () => roleSheet.open()
                }
            }

            ProfileSection {
                objectName: "alertsSection"
                visible: !profile.loading
                Layout.fillWidth: true
                title: "Alerts"
                footnote: profile.alertsEditable ? "These apply to everyone. Turning one off stops it reaching any phone or browser."
                                                 : "These apply to everyone. Only staff who may change the business's settings can switch them."
                Item {
                    visible: profile.alerts.count === 0
                    width: parent.width; height: 50
                    Skeleton { anchors.centerIn: parent; width: parent.width - 32; height: 18; radius: 6 }
                }
                Repeater {
                    model: profile.alerts
                    ProfileRow {
                        id: alertRow
                        required property string key
                        required property string label
                        required property string description
                        required property bool enabled
                        objectName: "alert-" + key
                        icon: "notifications_none"
                        title: label
                        subtitle: description
                        trailing: Component {
                            Switch {
                                objectName: "alertSwitch-" + alertRow.key
                                checked: alertRow.enabled
                                enabled: profile.alertsEditable
                                Accessible.name: alertRow.label
                                onToggled: profile.toggleAlert(alertRow.key, checked)
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                visible: !profile.loading
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.leftMargin: 4
                    text: "APPEARANCE"
                    font: Type.spaced(11.5, Font.Bold, 0.8)
                    color: T.soft
                }
                AuthSegmented {
                    objectName: "appearanceChoice"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: "Appearance"
                    options: [{ icon: "brightness_auto", label: "Automatic" }, { icon: "light_mode", label: "Light" }, { icon: "dark_mode", label: "Dark" }]
                    selectedIndex: App.appearance ? App.appearance.mode : 0
                    onPicked: i => App.appearance.setMode(i)
                }
            }

            ProfileSection {
                objectName: "desktopSection"
                visible: !profile.loading
                Layout.fillWidth: true
                title: "This computer"
                ProfileRow {
                    objectName: "loginStartRow"
                    icon: "login"
                    title: "Start when I log in"
                    subtitle: "TolVan opens by itself when you sign in to this computer"
                    trailing: Component {
                        Switch {
                            objectName: "loginStartSwitch"
                            checked: LoginStart.enabled
                            Accessible.name: "Start when I log in"
                            onToggled: LoginStart.setEnabled(checked)
                        }
                    }
                }
            }

            ProfileSection {
                objectName: "devicesSection"
                visible: !profile.loading
                Layout.fillWidth: true
                title: "Devices"
                footnote: "A phone appears twice because notifications and calls are registered separately. Removing one stops it being told about anything until it signs in again."
                Item {
                    visible: profile.devices.count === 0
                    width: parent.width
                    height: noDevices.implicitHeight + 28
                    TypeText {
                        id: noDevices
                        anchors.centerIn: parent
                        width: parent.width - 32
                        style: Type.Secondary
                        text: "No device is registered yet. Allow notifications when asked, and this phone appears here."
                    }
                }
                Repeater {
                    model: profile.devices
                    ProfileRow {
                        id: deviceRow
                        required property string id
                        required property bool calls
                        required property string title
                        required property string subtitle
                        objectName: "device-" + id
                        icon: calls ? "phone_iphone" : "notifications_active"
                        iconColor: T.accent
                        trailing: Component {
                            IconAction {
                                objectName: "removeDevice-" + deviceRow.id
                                icon: "close"
                                label: "Remove this device"
                                tapAction: () => profile.revoke(deviceRow.id)
                            }
                        }
                    }
                }
            }

            ProfileSection {
                visible: !profile.loading
                Layout.fillWidth: true
                title: "About"
                ProfileRow { objectName: "versionRow"; icon: "info_outline"; title: "Version"; subtitle: profile.version }
                ProfileRow { icon: "privacy_tip"; title: "Privacy policy"; subtitle: profile.privacyAddress }
                ProfileRow { icon: "description"; title: "Terms"; subtitle: profile.termsAddress }
            }

            Text {
                objectName: "profileError"
                Layout.fillWidth: true
                visible: profile.errorText !== ""
                text: profile.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Type.sized(13, Font.Normal)
                color: T.error
            }

            OutlinedButton {
                id: signOutButton
                objectName: "signOut"
                visible: !profile.loading
                Layout.fillWidth: true
                text: "Sign out"
                icon.name: "logout"
                contentItem: Row {
                    spacing: 8
                    anchors.centerIn: parent
                    Icon { name: "logout"; size: 18; color: T.error; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Sign out"; font: signOutButton.font; color: T.error; anchors.verticalCenter: parent.verticalCenter }
                }
                onClicked: { profile.countUnsent(); signOutDialog.open() }
            }
        }
    }

    FileDialog {
        id: pictureDialog
        title: "Choose a picture"
        nameFilters: ["Pictures (*.jpg *.jpeg *.png *.webp *.gif)"]
        onAccepted: profile.changePicture(selectedFile)
        onRejected: profile.cancelPicture()
    }

    ProfileSheet {
        id: detailsSheet
        objectName: "profileDetailsSheet"
        Loader {
            width: parent.width
            active: detailsSheet.opened || detailsSheet.visible
            sourceComponent: DetailsEditor {
                page: profile
                onDone: detailsSheet.close()
            }
        }
    }

    ProfileSheet {
        id: passwordSheet
        objectName: "passwordSheet"
        Loader {
            width: parent.width
            active: passwordSheet.opened || passwordSheet.visible
            sourceComponent: PasswordEditor {
                root: App.root
                onDone: passwordSheet.close()
            }
        }
    }

    ProfileSheet {
        id: planSheet
        objectName: "planSheet"
        ColumnLayout {
            width: parent.width
            spacing: 12
            TypeText { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; style: Type.Section; text: "Growth" }
            TypeText { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; style: Type.Secondary; text: "For a tour business that answers its customers as a team." }
            TypeText { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; text: "Included Modules:"; font: Type.sized(14, Font.DemiBold) }
            Flow {
                Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
                spacing: 6
                Repeater {
                    model: ["Live inbox", "Templates", "Bookings", "Payments", "Voice calls", "Contacts"]
                    StatusBadge { required property string modelData; label: modelData; tone: Tone.Success }
                }
            }
            FilledButton {
                Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 16
                text: "Close"
                onClicked: planSheet.close()
            }
        }
    }

    ProfileSheet {
        id: roleSheet
        objectName: "roleSheet"
        ColumnLayout {
            width: parent.width
            spacing: 10
            Icon { Layout.alignment: Qt.AlignHCenter; name: "shield"; size: 34; color: T.accent }
            TypeText { objectName: "roleTitle"; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; style: Type.Section; text: profile.roleTitle }
            TypeText { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; style: Type.Secondary; text: "Role-Based Access Control (RBAC)" }
            Repeater {
                model: profile.permissions
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
                    spacing: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.text + (modelData.allowed ? ", allowed" : ", not allowed")
                    Icon {
                        name: modelData.allowed ? "check_circle" : "cancel"
                        size: 20
                        color: modelData.allowed ? T.accent : T.error
                        opacity: modelData.allowed ? 1 : 0.7
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.text
                        font.family: Type.font(Type.Body).family
                        font.pixelSize: 15
                        font.strikeout: !modelData.allowed
                        color: modelData.allowed ? T.ink : T.soft
                        opacity: modelData.allowed ? 1 : 0.6
                        wrapMode: Text.Wrap
                    }
                }
            }
            FilledButton {
                Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 16; Layout.topMargin: 6
                text: "Done"
                onClicked: roleSheet.close()
            }
        }
    }

    Dialog {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, parent ? parent.width - 48 : 400)
        modal: true
        title: "Sign out?"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        ColumnLayout {
            width: parent.width
            spacing: 10
            TypeText { Layout.fillWidth: true; text: "This phone will stop receiving messages and calls for this account." }
            TypeText {
                objectName: "unsentWarning"
                Layout.fillWidth: true
                visible: profile.unsent > 0
                color: T.error
                text: profile.unsent === 1 ? "1 reply has not been sent yet. Signing out now drops it."
                                           : profile.unsent + " replies have not been sent yet. Signing out now drops them."
            }
        }
        footer: DialogButtonBox {
            Button { objectName: "signOutStay"; text: "Stay"; Accessible.name: text; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "signOutSendFirst"
                visible: profile.unsent > 0
                text: "Send them first"
                Accessible.name: text
                onClicked: { signOutDialog.close(); profile.sendThenSignOut() }
            }
            Button { objectName: "signOutConfirm"; text: "Sign out"; Accessible.name: text; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: profile.signOut()
    }

    Dialog {
        id: switchDialog
        objectName: "switchDialog"
        property string slug
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, parent ? parent.width - 48 : 400)
        modal: true
        title: "Switch workspace?"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onAboutToShow: profile.countUnsent()
        TypeText {
            width: parent.width
            text: profile.unsent === 1 ? "1 reply has not been sent yet. Switching now drops it."
                                       : profile.unsent + " replies have not been sent yet. Switching now drops them."
        }
        footer: DialogButtonBox {
            Button { objectName: "switchStay"; text: "Stay"; Accessible.name: text; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "switchSendFirst"
                text: "Send them first"
                Accessible.name: text
                onClicked: { switchDialog.close(); profile.sendThenSwitch(switchDialog.slug) }
            }
            Button { objectName: "switchAnyway"; text: "Switch anyway"; Accessible.name: text; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: profile.forceSwitch(slug)
    }
}
