import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The signed-in frame: five sections, the connection banner and the notification prompt above
// them, and the chats laid out side by side on wide windows or one at a time on narrow ones.
Item {
    id: shell
    objectName: "shell"
    property var store: App.root ? App.root.chat : null

    ShellState {
        id: shellState
        objectName: "shellState"
        store: shell.store
        width: shell.width
    }
    property alias shellState: shellState
    // "Send a template" in the thread: the reply library opens with its templates first.
    signal templatesRequested()
    // The reply-window banner's "Send a template" opens the library on Templates.
    onTemplatesRequested: Replies.showReplyLibrary(true)
    // The customer's details over the open conversation, as its header's tap opens them.
    function showDetails() { detailsSheet.open() }

    readonly property var sections: [
        { label: "Chats", icon: "chat_bubble", outlined: "chat_bubble_outline" },
        // The icon font has no outlined receipt or handset, so those two outlines are drawn.
        { label: "Bookings", icon: "receipt_long", outlined: "",
          outlinePath: "M5.5 3 L7.5 4.5 L9.5 3 L11.5 4.5 L13.5 3 L15.5 4.5 L17.5 3 L18.5 3.8 V20.2 L17.5 21 L15.5 19.5 L13.5 21 L11.5 19.5 L9.5 21 L7.5 19.5 L5.5 21 Z M8.5 8.5 H15.5 M8.5 12 H15.5 M8.5 15.5 H13" },
        { label: "Contacts", icon: "people", outlined: "people_outline" },
        { label: "Calls", icon: "call", outlined: "",
          outlinePath: "M5.2 3.8 H8.4 L9.9 7.9 L7.8 9.4 C8.9 11.9 11 14.1 13.6 15.2 L15.1 13.1 L19.2 14.6 V17.8 C19.2 19 18.3 20 17 20 C9.9 19.6 4.4 14 4 7 C4 5 4.4 3.8 5.2 3.8 Z" },
        { label: "Profile", icon: "person", outlined: "person_outline" }
    ]

    // The store starts once, after the first frame that shows the shell with its store; a shell
    // built beneath the start screen has no store until the session begins.
    property bool started: false
    Connections {
        target: shell.Window.window
        enabled: !shell.started && !!shell.store
        function onFrameSwapped() {
            if (shell.started || !shell.store)
                return
            shell.started = true
            shell.store.start()
        }
    }

    // A tapped notification opens its conversation in Chats.
    Connections {
        target: App.root
        function onConversationRequested(conversationId) {
            shellState.select(0)
            shellState.open(conversationId)
        }
    }

    // Escape (or the back key) in the narrow thread returns to the list and never leaves; wherever
    // the focus is. An open details sheet takes the key first.
    Shortcut {
        sequences: ["Esc", "Back"]
        enabled: shellState.threadMode && !detailsSheet.opened && !(content.item && content.item.holdsEscape)
        onActivated: shellState.systemBack()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavRail {
            objectName: "navRail"
            visible: shellState.wide
            Layout.fillHeight: true
            sections: shell.sections
            current: shellState.section
            unread: shell.store ? shell.store.totalUnread : 0
            onSelected: i => shellState.select(i)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ConnectionBanner {
                Layout.fillWidth: true
                connected: shell.store ? shell.store.connected : false
            }

            Rectangle {
                objectName: "notificationPrompt"
                Layout.fillWidth: true
                visible: shellState.promptShown
                implicitHeight: promptRow.implicitHeight + 20
                // The light accent tint; the text button's accent label reads on it.
                color: T.highlight
                RowLayout {
                    id: promptRow
                    x: 16; y: 10
                    width: parent.width - 32
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: T.ink
                        font: Type.sized(13, Font.Normal)
                        text: "Turn on notifications to hear about a message when this window is behind something else."
                    }
                    TextAction { text: "Not now"; onClicked: shellState.promptDismissed = true }
                    FilledButton { text: "Turn on"; onClicked: shellState.enableNotifications() }
                }
            }

            Rectangle {
                objectName: "topBar"
                visible: shellState.topBar
                Layout.fillWidth: true
                implicitHeight: 56
                color: T.card
                TolvanLogo { size: 36; light: T.dark; x: 16; anchors.verticalCenter: parent.verticalCenter }
                LiveBadge { anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter; connected: shell.store ? shell.store.connected : false }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: T.hairline }
            }

            Loader {
                id: content
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: shellState.section !== 0 ? sectionPage
                                 : shellState.wide ? wideChats
                                 : shellState.threadMode ? narrowThread : narrowList
            }

            BottomNav {
                objectName: "bottomNav"
                visible: shellState.bottomBar
                Layout.fillWidth: true
                sections: shell.sections
                current: shellState.section
                badge: shellState.unreadBadge
                chatsName: shellState.chatsAccessibleName
                onSelected: i => shellState.select(i)
            }
        }
    }

    Component {
        id: sectionPage
        Loader {
            sourceComponent: [null, bookingsSection, peopleSection, callsSection, profileSection][shellState.section]
        }
    }

    // --- Bookings section
    Component {
        id: bookingsSection
        BookingsScreen {}
    }

    // --- Contacts section
    Component {
        id: peopleSection
        PeopleScreen {}
    }

    // --- Calls section
    Component {
        id: callsSection
        CallsScreen {}
    }

    // --- Profile section
    Component {
        id: profileSection
        ProfileScreen {}
    }
    // Where a desktop app keeps its settings.
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.ApplicationShortcut
        // A shell built beneath the start screen takes no keys until it is shown.
        enabled: shell.enabled
        onActivated: shellState.select(4)
    }

    Component {
        id: wideChats
        RowLayout {
            spacing: 0
            ConversationList {
                objectName: "inboxColumn"
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                openAction: id => shellState.open(id)
                Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: T.alpha(T.hairline, 0.4) }
            }
            MessageThread {
                objectName: "threadColumn"
                Layout.fillWidth: true
                Layout.fillHeight: true
                store: shell.store
                onDetails: shellState.toggleDetails()
                onTemplatesRequested: shell.templatesRequested()
            }
            DetailsPanel {
                objectName: "detailsColumn"
                store: shell.store
                visible: shellState.detailsColumn
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                closable: true
                onClose: shellState.detailsShown = false
            }
        }
    }

    Component {
        id: narrowList
        ConversationList {
            objectName: "inboxColumn"
            openAction: id => shellState.open(id)
        }
    }

    Component {
        id: narrowThread
        MessageThread {
            objectName: "threadColumn"
            store: shell.store
            backable: true
            onBack: shellState.back()
            onDetails: shell.showDetails()
            onTemplatesRequested: shell.templatesRequested()
            onSwipeStep: dx => shellState.dragUpdate(dx)
            // A rightward drag of more than 12 pixels in one step goes back to the list.
            DragHandler {
                target: null
                xAxis.enabled: true
                yAxis.enabled: false
                property real lastX: 0
                onActiveChanged: lastX = centroid.position.x
                onCentroidChanged: {
                    if (!active) return
                    shellState.dragUpdate(centroid.position.x - lastX)
                    lastX = centroid.position.x
                }
            }
        }
    }

    // The reply library, opened from anywhere through Replies.showReplyLibrary; Ctrl+Shift+R opens
    // it for the open conversation.
    ReplyLibrarySheet {
        id: replyLibrary
        store: shell.store
    }
    Shortcut {
        sequence: "Ctrl+Shift+R"
        enabled: shellState.section === 0 && !!shell.store && shell.store.openId !== "" && !replyLibrary.opened
        onActivated: Replies.showReplyLibrary(false)
    }

    BottomSheet {
        id: detailsSheet
        objectName: "detailsSheet"
        ColumnLayout {
            anchors.fill: parent
            // Bound only while the sheet shows, so a hidden sheet loads no customer records.
            DetailsPanel { objectName: "detailsSheetPanel"; Layout.fillWidth: true; Layout.fillHeight: true; store: detailsSheet.visible ? shell.store : null; onClose: detailsSheet.close() }
        }
    }
}
