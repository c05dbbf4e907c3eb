import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The inbox: header with greeting and search, filter pills, the conversations, hits found inside
// messages, and the footer.
Rectangle {
    id: list
    objectName: "conversationList"
    color: T.card
    property var openAction: function (id) {}
    property var store: App.root ? App.root.chat : null
    property alias model: vm
    property alias listView: view
    property int topInset: 0

    ConversationListModel {
        id: vm
        store: list.store
    }

    Shortcut {
        sequence: StandardKey.Find
        // Not while the list waits beneath the start screen.
        enabled: list.enabled
        onActivated: header.focusSearch()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InboxHeader {
            id: header
            objectName: "inboxHeader"
            Layout.fillWidth: true
            topInset: list.topInset
            connected: list.store ? list.store.connected : false
            scrolled: vm.scrolled
            totalUnread: vm.unreadTotal
            mineCount: vm.mineCount
            staffName: vm.staffName
            greeting: vm.greeting
            sort: vm.sort
            onQueryEdited: text => vm.onQueryChanged(text)
            onSortChosen: s => vm.sort = s
            onCompose: composeSheet.open()
            onKeyDown: { view.forceActiveFocus(); view.incrementCurrentIndex() }
        }

        ListView {
            id: pills
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            orientation: ListView.Horizontal
            spacing: 8
            leftMargin: 16; rightMargin: 16; topMargin: 8; bottomMargin: 8
            clip: true
            model: [
                { key: "all", label: "All" },
                { key: "unread", label: "Unread" },
                { key: "mine", label: "Needs me" }
            ]
            delegate: FilterPill {
                required property var modelData
                objectName: "pill-" + modelData.key
                label: modelData.label
                selected: vm.filter === modelData.key
                count: modelData.key === "all" ? vm.allCount : modelData.key === "unread" ? vm.unreadTotal : vm.mineCount
                tapAction: () => vm.filter = modelData.key
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "skeletons"
                anchors.fill: parent
                visible: list.store ? list.store.loadingConversations : true
                Repeater { model: 8; SkeletonRow { width: parent.width } }
            }

            ListView {
                id: view
                objectName: "inboxView"
                anchors.fill: parent
                clip: true
                visible: !(list.store ? list.store.loadingConversations : true) && (vm.visibleCount > 0 || vm.hits.length > 0)
                model: vm.rows
                spacing: 0
                keyNavigationEnabled: true
                currentIndex: -1
                onContentYChanged: vm.setScrollPosition(contentY - originY)
                onCountChanged: if (count > 0 && visible) StartupTrace.rowsShown()
                onVisibleChanged: if (count > 0 && visible) StartupTrace.rowsShown()
                Keys.onReturnPressed: if (currentIndex >= 0) list.openAction(vm.rowId(currentIndex))
                Keys.onEnterPressed: if (currentIndex >= 0) list.openAction(vm.rowId(currentIndex))

                property bool refreshing: false
                onDragEnded: if (contentY - originY < -72 && !refreshing) { refreshing = true; vm.refresh() }
                Connections { target: vm; function onRefreshed() { view.refreshing = false } }
                header: Item {
                    width: view.width
                    height: view.refreshing ? 40 : 0
                    Spinner { anchors.centerIn: parent; visible: view.refreshing }
                }

                delegate: SwipeRow {
                    width: view.width
                    onOpen: id => list.openAction(id)
                    selected: list.store !== null && conversationId === list.store.openId
                    focused: ListView.isCurrentItem
                }

                footer: Column {
                    width: view.width
                    visible: vm.hits.length > 0
                    Text {
                        visible: vm.hits.length > 0
                        leftPadding: 20; topPadding: 14; bottomPadding: 6
                        textFormat: Text.PlainText
                        text: "FOUND IN MESSAGES"
                        color: T.soft
                        font: Type.spaced(11, Font.Bold, 0.6)
                    }
                    Repeater {
                        model: vm.hits
                        delegate: ListRow {
                            required property var modelData
                            objectName: "hit-" + modelData.id
                            width: view.width
                            tapAction: () => list.openAction(modelData.id)
                            RowLayout {
                                width: parent.width - 32
                                x: 16
                                spacing: 12
                                Rectangle {
                                    width: 40; height: 40; radius: 20
                                    color: T.alpha(T.accent, 0.12)
                                    Icon { anchors.centerIn: parent; name: "search"; color: T.accent }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; color: T.ink; font: Type.font(Type.Body); text: modelData.title }
                                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 2; color: T.soft; font: Type.font(Type.Secondary); text: modelData.subtitle }
                                }
                            }
                        }
                    }
                }
            }

            EmptyState {
                objectName: "inboxEmpty"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !(list.store ? list.store.loadingConversations : true) && vm.visibleCount === 0 && vm.hits.length === 0
                icon: vm.emptySearch ? "search_off" : "chat_bubble_outline"
                title: vm.emptyTitle
                message: vm.emptyMessage
            }
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            Layout.bottomMargin: 8
            spacing: 6
            Icon { name: "lock"; size: 13; color: T.soft; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: "Your conversations are secure and encrypted"
                color: T.soft
                font: Type.sized(12, Font.Normal)
            }
        }
    }

    ComposeSheet {
        id: composeSheet
        store: list.store
        openAction: list.openAction
    }
}
