import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The open conversation: header (or the in-thread search), the messages with day labels and the
// typing row, the reply-window banner, and at the bottom the composer's place or, for a viewer,
// the read-only bar.
Rectangle {
    id: threadView
    objectName: "messageThread"
    property var store: null
    property bool backable: false
    // The composer, once it exists, is placed here; it reads `replyExcerpt` when a reply starts.
    property Component composer: Component { Composer { store: threadView.store } }
    // Set by a swipe on a message; cleared by the composer or the close button of the reply strip.
    property string replyExcerpt: ""
    property int selectedRow: -1
    signal back()
    signal details()
    // "Send a template": the shell opens the reply library with the templates first.
    signal templatesRequested()
    // A horizontal drag step on a message, for the narrow layout's swipe back.
    signal swipeStep(real dx)
    // Escape belongs to the thread while one of its layers is open.
    readonly property bool holdsEscape: screen.searching || lightbox.opened || menu.opened
    readonly property alias screen: screen
    readonly property alias list: list
    color: T.page

    function showMediaLightbox(url) { lightbox.show(url) }
    function openMenu(row) {
        const item = list.itemAtIndex(row)
        if (item)
            menu.show(row, item)
    }
    function select(row) {
        selectedRow = row
        list.forceActiveFocus()
    }
    function reply(row) {
        screen.replyTo(row)
    }
    function toggleTranslation(messageId) { screen.toggleTranslation(messageId) }
    function distanceFromEnd() {
        return Math.max(0, list.originY + list.contentHeight - list.height - list.contentY)
    }

    ThreadScreen {
        id: screen
        store: threadView.store
        onPositionRequested: position => {
            if (position === ThreadScreen.Jump)
                Qt.callLater(threadView.jumpToEnd)
            else if (threadView.nearBefore)
                Qt.callLater(threadView.followToEnd)
        }
        onReplyStarted: excerpt => {
            threadView.replyExcerpt = excerpt
            composerSlot.forceActiveFocus()
        }
    }

    // The typing row appears below the newest message: a reader at the end sees it.
    readonly property bool typingNow: screen.typingShown
    onTypingNowChanged: if (typingNow && screen.nearEnd(distanceFromEnd())) Qt.callLater(threadView.followToEnd)

    // Whether the reader was near the newest message before the rows changed.
    property bool nearBefore: true
    Connections {
        target: screen
        function onRowsChanging() { threadView.nearBefore = screen.nearEnd(threadView.distanceFromEnd()) }
        function onRowsReset() { threadView.selectedRow = -1; if (threadView.nearBefore) Qt.callLater(threadView.jumpToEnd) }
    }
    function jumpToEnd() {
        if (!list.visible)
            return
        follow.stop()
        list.positionViewAtEnd()
    }
    function followToEnd() {
        if (!list.visible)
            return
        list.forceLayout()
        follow.to = Math.max(list.originY, list.originY + list.contentHeight - list.height)
        follow.restart()
    }
    NumberAnimation {
        id: follow
        objectName: "followAnimation"
        target: list
        property: "contentY"
        duration: T.motion(220)
        easing.type: Easing.OutCubic
        onFinished: list.positionViewAtEnd()
    }

    EmptyState {
        objectName: "pickConversation"
        visible: !screen.hasConversation
        anchors.centerIn: parent
        width: parent.width - 48
        icon: "forum"
        title: "Pick a conversation"
        message: ""
    }

    // Desktop keys: the thread's own search shortcut leaves Ctrl+F to the inbox.
    Shortcut {
        sequence: "Ctrl+Shift+F"
        enabled: screen.hasConversation
        onActivated: screen.searching = true
    }
    Shortcut {
        sequence: "Esc"
        enabled: screen.searching && !lightbox.opened && !menu.opened
        onActivated: { screen.closeSearch(); searchField.text = "" }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: screen.hasConversation

        // Header
        Rectangle {
            objectName: "threadHeader"
            visible: !screen.searching
            Layout.fillWidth: true
            implicitHeight: 64
            color: T.card
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: T.hairline }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: threadView.backable ? 4 : 16
                anchors.rightMargin: 8
                spacing: 6
                IconAction { visible: threadView.backable; objectName: "threadBack"; icon: "arrow_back"; label: "Back"; tapAction: () => threadView.back() }
                Item {
                    objectName: "headerIdentity"
                    Layout.fillWidth: true
                    implicitHeight: 48
                    Accessible.role: Accessible.Button
                    Accessible.name: screen.name
                    Accessible.onPressAction: threadView.details()
                    RowLayout {
                        anchors.fill: parent
                        spacing: 10
                        FAvatar { text: screen.initials; size: 40 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "headerName"
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: T.ink
                                font: Type.sized(16, Font.Bold)
                                // The number follows in a smaller, lighter face when it adds something.
                                text: screen.name
                                Text {
                                    objectName: "headerPhone"
                                    visible: screen.phone !== "" && parent.implicitWidth + 60 < parent.width
                                    x: parent.implicitWidth + 8
                                    anchors.baseline: parent.baseline
                                    width: Math.max(0, parent.width - x)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: T.soft
                                    font: Type.sized(12.5, Font.Normal)
                                    text: screen.phone
                                }
                            }
                            RowLayout {
                                spacing: 4
                                Icon { name: screen.botActive ? "smart_toy" : "person"; size: 14; color: T.soft }
                                Text {
                                    objectName: "replyingText"
                                    textFormat: Text.PlainText
                                    color: T.soft
                                    font: Type.sized(12.5, Font.Normal)
                                    text: screen.botActive ? "Bot is replying" : "You are replying"
                                }
                            }
                        }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: threadView.details() }
                }
                IconAction { objectName: "searchButton"; icon: "search"; label: "Search in conversation"; tapAction: () => screen.searching = true }
                IconAction { objectName: "copyNumber"; icon: "content_copy"; label: "Copy number"; tapAction: () => screen.copyNumber() }
                IconAction { objectName: "detailsButton"; icon: "info_outline"; label: "Details"; tapAction: () => threadView.details() }
            }
        }

        // In-thread search
        Rectangle {
            objectName: "threadSearch"
            visible: screen.searching
            Layout.fillWidth: true
            implicitHeight: 64
            color: T.card
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: T.hairline }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 8
                Icon { name: "search"; size: 20; color: T.soft }
                TextField {
                    id: searchField
                    objectName: "threadSearchField"
                    Layout.fillWidth: true
                    placeholderText: "Search messages, orders, phone…"
                    background: null
                    color: T.ink
                    font: Type.sized(15, Font.Normal)
                    Accessible.name: "Search messages, orders, phone…"
                    onTextChanged: screen.setSearchText(text)
                    Keys.onShortcutOverride: event => event.accepted = (event.key === Qt.Key_Escape)
                    Keys.onEscapePressed: { screen.closeSearch(); text = "" }
                }
                Text {
                    objectName: "foundText"
                    visible: screen.foundText !== ""
                    textFormat: Text.PlainText
                    color: T.soft
                    font: Type.sized(13, Font.Medium)
                    text: screen.foundText
                }
                IconAction { objectName: "closeSearch"; icon: "close"; label: "Close search"; tapAction: () => { screen.closeSearch(); searchField.text = "" } }
            }
            onVisibleChanged: if (visible) searchField.forceActiveFocus()
        }

        // Messages
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Spinner {
                objectName: "threadLoading"
                visible: screen.loading
                anchors.centerIn: parent
                size: 28
                color: T.accent
            }
            ListView {
                id: list
                objectName: "messageList"
                visible: !screen.loading
                anchors.fill: parent
                clip: true
                model: screen.rows
                cacheBuffer: 800
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                topMargin: 8
                bottomMargin: 8
                keyNavigationEnabled: false
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: "Messages"
                ScrollBar.vertical: ScrollBar { }
                // A reader who takes the list is never pulled along by a follow already under way.
                onMovementStarted: follow.stop()
                delegate: MessageBubble {
                    thread: threadView
                    selected: index === threadView.selectedRow
                }
                footer: Loader {
                    width: list.width
                    active: screen.typingShown
                    height: active ? 44 : 0
                    sourceComponent: TypingBubble { }
                }
                Keys.onPressed: event => {
                    const page = list.height * 0.9
                    const top = list.originY - list.topMargin
                    const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
                    if (event.key === Qt.Key_PageUp) list.contentY = Math.max(top, list.contentY - page)
                    else if (event.key === Qt.Key_PageDown) list.contentY = Math.min(bottom, list.contentY + page)
                    else if (event.key === Qt.Key_Home) {
                        // The first row at the top still leaves the list's top margin unseen.
                        list.positionViewAtBeginning()
                        list.contentY = list.originY - list.topMargin
                    }
                    else if (event.key === Qt.Key_End) list.positionViewAtEnd()
                    else if (event.matches(StandardKey.Copy) && threadView.selectedRow >= 0) screen.copyText(threadView.selectedRow)
                    else return
                    event.accepted = true
                }
            }
        }

        // The reply window is closed
        Rectangle {
            objectName: "replyWindowBanner"
            visible: !screen.sessionOpen
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 16
            color: T.toneFill(Tone.Pending)
            RowLayout {
                id: bannerRow
                x: 16; y: 8
                width: parent.width - 24
                spacing: 10
                Icon { name: "lock_clock"; size: 20; color: T.toneForeground(Tone.Pending) }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: T.toneText(Tone.Pending)
                    font: Type.sized(13, Font.Normal)
                    text: "More than 24 hours since they wrote. A typed reply will not be delivered."
                }
                TextAction { objectName: "sendTemplate"; text: "Send a template"; onClicked: threadView.templatesRequested() }
            }
        }

        // Bottom: read-only bar for a viewer, the composer's place for everyone else.
        Rectangle {
            objectName: "readOnlyBar"
            visible: screen.viewer
            Layout.fillWidth: true
            implicitHeight: 52
            color: T.card
            Rectangle { width: parent.width; height: 1; color: T.hairline }
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                Icon { name: "visibility"; size: 18; color: T.soft }
                Text { textFormat: Text.PlainText; color: T.soft; font: Type.sized(13.5, Font.Normal); text: "Read-only view · Your role (viewer) cannot send messages" }
            }
        }
        Rectangle {
            objectName: "replyStrip"
            visible: !screen.viewer && threadView.replyExcerpt !== ""
            Layout.fillWidth: true
            implicitHeight: 40
            color: T.card
            Rectangle { width: parent.width; height: 1; color: T.hairline }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 4
                Rectangle { width: 3; height: 24; radius: 1.5; color: T.accent }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: T.soft
                    font: Type.sized(13, Font.Normal)
                    text: "Replying to \"" + threadView.replyExcerpt + "\""
                }
                IconAction { icon: "close"; label: "Cancel reply"; tapAction: () => threadView.replyExcerpt = "" }
            }
        }
        FocusScope {
            id: composerSlot
            objectName: "composerSlot"
            visible: !screen.viewer
            Layout.fillWidth: true
            implicitHeight: composerLoader.item ? composerLoader.item.implicitHeight : 0
            Loader {
                id: composerLoader
                width: parent.width
                focus: true
                sourceComponent: threadView.composer
            }
        }
    }

    // Files dropped anywhere on the thread are attached through the composer.
    DropArea {
        anchors.fill: parent
        enabled: !screen.viewer && !!composerLoader.item
        onDropped: drop => {
            if (!drop.hasUrls)
                return
            composerLoader.item.dropFiles(drop.urls)
            drop.accept()
        }
    }
    MediaLightbox { id: lightbox }
    MessageMenu {
        id: menu
        onTranslateChosen: messageId => screen.toggleTranslation(messageId)
        onCopyChosen: row => screen.copyText(row)
    }

}
