import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The Contacts section: the contacts with search and a label filter, and the labels.
Rectangle {
    id: screen
    objectName: "peopleScreen"
    color: T.page
    property alias model: people

    PeopleModel {
        id: people
        objectName: "peopleModel"
        root: App.root
    }

    function edit(contactId) {
        const refused = people.writeRefusal()
        if (contactId === "" && refused !== "") {
            Toast.notify(refused)
            return
        }
        editor.openFor(contactId)
    }

    Shortcut { sequence: "F5"; onActivated: people.load() }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        FHeader {
            Layout.fillWidth: true
            title: "Contacts"
            subtitle: people.subtitle
            trailing: Component {
                Row {
                    IconAction { objectName: "refreshContacts"; icon: "refresh"; label: "Refresh"; tapAction: () => people.load() }
                    IconAction { objectName: "addSubscriber"; icon: "person_add"; label: "Add subscriber"; tint: T.accent; tapAction: () => screen.edit("") }
                }
            }
        }

        TabBar {
            id: tabs
            objectName: "peopleTabs"
            Layout.fillWidth: true
            background: Rectangle { color: "transparent"; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: T.hairline } }
            TabButton { objectName: "tabSubscribers"; text: "Subscribers"; Accessible.name: text }
            TabButton { objectName: "tabLabels"; text: "Labels"; Accessible.name: text }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "peopleLoading"
                anchors.fill: parent
                visible: people.loading
                Repeater { model: 6; FSkeleton { width: parent.width; blockHeight: 72 } }
            }

            FEmpty {
                objectName: "peopleError"
                anchors.centerIn: parent
                visible: !people.loading && people.error !== ""
                icon: "cloud_off"
                title: "Could not load contacts"
                message: people.error
                actionLabel: "Try again"
                action: () => people.load()
            }

            StackLayout {
                anchors.fill: parent
                visible: !people.loading && people.error === ""
                currentIndex: tabs.currentIndex

                // Subscribers
                ColumnLayout {
                    spacing: 10
                    SearchField {
                        objectName: "contactSearch"
                        Layout.fillWidth: true
                        hint: "Name, number or email"
                        onEdited: text => people.query = text
                    }
                    RemovableChip {
                        objectName: "labelFilterChip"
                        visible: people.labelFilter !== ""
                        label: people.labelFilter
                        removeAction: () => people.labelFilter = ""
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Text { objectName: "shownCount"; Layout.fillWidth: true; textFormat: Text.PlainText; text: people.shownText; color: T.soft; font: Type.sized(12, Font.Normal) }
                        Text { objectName: "optedInCount"; textFormat: Text.PlainText; text: people.optedInText; color: T.soft; font: Type.sized(12, Font.Normal) }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        FEmpty {
                            objectName: "nobodyMatches"
                            anchors.centerIn: parent
                            visible: people.shownCount === 0
                            icon: "person_search"
                            title: "Nobody matches"
                            message: "Try a number, or part of a name."
                        }
                        PullRefreshList {
                            id: contactList
                            objectName: "contactList"
                            anchors.fill: parent
                            visible: people.shownCount > 0
                            model: people.contacts
                            onRefresh: people.load()
                            delegate: SubscriberCard {
                                width: contactList.width
                                tapAction: () => screen.edit(contactId)
                            }
                        }
                    }
                }

                // Labels
                Item {
                    FEmpty {
                        objectName: "noLabels"
                        anchors.centerIn: parent
                        visible: people.labelCount === 0
                        icon: "label"
                        title: "No labels yet"
                        message: "Labels group contacts — VIP, repeat guest, awaiting documents. Add one to a contact and it appears here."
                    }
                    PullRefreshList {
                        id: labelList
                        objectName: "labelList"
                        anchors.fill: parent
                        visible: people.labelCount > 0
                        model: people.labels
                        onRefresh: people.load()
                        delegate: LabelCard {
                            width: labelList.width
                            tapAction: () => {
                                people.labelFilter = name
                                tabs.currentIndex = 0
                            }
                        }
                    }
                }
            }
        }
    }

    SubscriberEditor { id: editor; source: people }
}
