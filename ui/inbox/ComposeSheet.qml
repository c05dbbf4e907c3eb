import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The new-chat sheet: pick a contact and jump to that contact's conversation.
BottomSheet {
    id: sheet
    objectName: "composeSheet"
    property var store: null
    property var openAction: function (id) {}

    onOpened: { contacts.store = null; contacts.query = ""; search.clear(); contacts.store = sheet.store }

    ComposeSheetModel { id: contacts }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        PageHeader { Layout.fillWidth: true; Layout.leftMargin: 16; Layout.rightMargin: 16; title: "New message"; subtitle: "Pick who to write to" }
        SearchField {
            id: search
            Layout.fillWidth: true
            Layout.leftMargin: 16; Layout.rightMargin: 16
            hint: "Search name or number"
            onEdited: text => contacts.query = text
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.fill: parent
                visible: contacts.loading
                Repeater { model: 6; SkeletonRow { width: parent.width } }
            }
            ListView {
                id: contactList
                objectName: "contactList"
                anchors.fill: parent
                clip: true
                visible: !contacts.loading && count > 0
                model: contacts
                delegate: ListRow {
                    id: contactRow
                    required property int index
                    required property string name
                    required property string phone
                    required property bool templateOnly
                    width: contactList.width
                    Accessible.name: name
                    tapAction: () => {
                        const id = contacts.threadIdAt(index)
                        const text = contacts.noChatText(index)
                        sheet.close()
                        if (id !== "")
                            sheet.openAction(id)
                        else
                            Toast.notify(text, Tone.Pending)
                    }
                    RowLayout {
                        x: 16
                        width: parent.width - 32
                        spacing: 12
                        Avatar { name: contactRow.name; size: 40 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; color: T.ink; font: Type.sized(15, Font.DemiBold); text: name }
                            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; color: T.soft; font: Type.font(Type.Secondary); text: phone }
                        }
                        StatusBadge { objectName: "templateOnly"; visible: templateOnly; label: "Template only"; tone: Tone.Pending }
                    }
                }
            }
            EmptyState {
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !contacts.loading && contactList.count === 0
                icon: "person_search"
                title: "Nobody matches that"
            }
        }
    }
}
