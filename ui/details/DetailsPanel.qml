import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The customer beside the open conversation: identity, quick actions, the customer record,
// shared media, the reply window and the private notes. Empty while no conversation is open.
Rectangle {
    id: panel
    objectName: "detailsPanel"
    property var store: App.root ? App.root.chat : null
    property bool closable: false
    property alias model: details
    signal close()
    color: T.card

    DetailsPanelModel {
        id: details
        objectName: "detailsModel"
        store: panel.store
        onNoteFailed: (text, why) => noteDialog.ask(text, why)
    }

    Rectangle { width: 1; height: parent.height; color: T.hairline; visible: panel.closable }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.leftMargin: panel.closable ? 1 : 0
        visible: details.hasConversation
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 12
            width: scroller.width - 32
            spacing: 14

            // Title row
            RowLayout {
                Layout.fillWidth: true
                TypeText { Layout.fillWidth: true; style: Type.Section; text: "Details"; Accessible.role: Accessible.Heading }
                IconAction { objectName: "detailsClose"; visible: panel.closable; icon: "close"; label: "Close"; tapAction: () => panel.close() }
            }

            // Identity
            Avatar { Layout.alignment: Qt.AlignHCenter; name: details.name; size: 88 }
            Text {
                objectName: "detailsName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: details.name
                color: T.ink
                font: Type.sized(18, Font.Bold)
            }
            TypeText {
                Layout.fillWidth: true
                Layout.topMargin: -10
                horizontalAlignment: Text.AlignHCenter
                style: Type.Secondary
                text: details.phone
            }
            Flow {
                objectName: "detailsBadges"
                Layout.fillWidth: true
                visible: details.hasProfile
                spacing: 6
                // Centred: the row is as wide as its badges.
                Layout.maximumWidth: badgeWidth.implicitWidth
                Layout.alignment: Qt.AlignHCenter
                Repeater {
                    model: details.badges
                    StatusBadge { required property var modelData; label: modelData.label; tone: modelData.tone }
                }
            }
            Row {
                id: badgeWidth
                visible: false
                spacing: 6
                Repeater { model: details.badges; StatusBadge { required property var modelData; label: modelData.label } }
            }

            // Quick actions
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                DetailsAction { objectName: "actionCopy"; Layout.fillWidth: true; icon: "content_copy"; label: "Copy"; tapAction: () => details.copyNumber() }
                DetailsAction {
                    objectName: "actionBot"
                    Layout.fillWidth: true
                    icon: details.botActive ? "smart_toy" : "person"
                    label: details.botActive ? "Bot on" : "You reply"
                    highlighted: !details.botActive
                    tapAction: () => details.toggleBot()
                }
                DetailsAction { objectName: "actionTags"; Layout.fillWidth: true; icon: "label_outline"; label: "Tags"; tapAction: () => { if (details.openTags()) tagSheet.open() } }
                DetailsAction { objectName: "actionNote"; Layout.fillWidth: true; icon: "note_add"; label: "Note"; tapAction: () => { if (details.openNote()) noteDialog.ask("", "") } }
            }

            // Customer record
            Panel {
                objectName: "noRecord"
                Layout.fillWidth: true
                visible: !details.hasCustomer
                implicitHeight: noRecordText.implicitHeight + 32
                TypeText { id: noRecordText; width: parent.width; style: Type.Secondary; text: "No customer record yet. One is created the first time they book." }
            }
            Skeleton {
                objectName: "recordLoading"
                Layout.fillWidth: true
                Layout.preferredHeight: 74
                visible: details.hasCustomer && details.loading && !details.hasProfile
                Accessible.role: Accessible.Indicator
                Accessible.name: "Loading"
            }
            Panel {
                id: record
                objectName: "recordPanel"
                Layout.fillWidth: true
                visible: details.hasCustomer && details.hasProfile
                implicitHeight: recordColumn.implicitHeight + 32
                Accessible.name: details.bookingCount + " " + details.bookingsLabel + ", " + details.spentText + " spent, " + details.pointsText + " points"
                tapAction: details.bookingCount > 0 ? (() => ordersSheet.open()) : null
                Column {
                    id: recordColumn
                    width: parent.width
                    spacing: 12
                    Row {
                        width: parent.width
                        DetailsStat { objectName: "statBookings"; width: (parent.width - 2) * 0.28; value: String(details.bookingCount); label: details.bookingsLabel }
                        Rectangle { width: 1; height: 34; color: T.hairline; anchors.verticalCenter: parent.verticalCenter }
                        DetailsStat { objectName: "statSpent"; width: (parent.width - 2) * 0.44; value: details.spentText; label: "spent" }
                        Rectangle { width: 1; height: 34; color: T.hairline; anchors.verticalCenter: parent.verticalCenter }
                        DetailsStat { objectName: "statPoints"; width: (parent.width - 2) * 0.28; value: details.pointsText; label: "points" }
                    }
                    RowLayout {
                        objectName: "seeAllBookings"
                        visible: details.bookingCount > 0
                        width: parent.width
                        Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: "See all bookings"; color: T.accent; font: Type.sized(13.5, Font.DemiBold) }
                        Icon { name: "chevron_right"; size: 18; color: T.accent }
                    }
                }
            }

            // Shared media
            RowLayout {
                Layout.fillWidth: true
                TypeText { Layout.fillWidth: true; style: Type.Label; text: "Shared media" }
                TypeText { objectName: "imageCount"; style: Type.Label; text: details.imageCountText; visible: text !== "" }
            }
            TypeText {
                Layout.fillWidth: true
                visible: details.tiles.length === 0
                style: Type.Secondary
                text: "Nothing shared in this conversation yet."
            }
            Grid {
                objectName: "mediaGrid"
                id: grid
                Layout.fillWidth: true
                visible: details.tiles.length > 0
                columns: 3
                spacing: 6
                readonly property real tile: (column.width - 12) / 3
                Repeater {
                    model: details.tiles
                    Item {
                        id: tileItem
                        required property var modelData
                        required property int index
                        objectName: "mediaTile" + index
                        width: grid.tile
                        height: grid.tile
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.cover !== "" ? "Image, " + modelData.cover + " more" : "Image " + (index + 1)
                        Rectangle { id: tileClip; anchors.fill: parent; radius: 10; color: T.raised; clip: true
                            CachedNetworkImage {
                                anchors.fill: parent
                                url: tileItem.modelData.url
                                failed: Component { Rectangle { color: T.raised; Icon { anchors.centerIn: parent; name: "broken_image"; color: T.soft } } }
                            }
                        }
                        Rectangle {
                            objectName: "mediaCover"
                            anchors.fill: parent
                            radius: 10
                            visible: tileItem.modelData.cover !== ""
                            color: Qt.rgba(0, 0, 0, 0.55)
                            Text { anchors.centerIn: parent; textFormat: Text.PlainText; text: tileItem.modelData.cover; color: "white"; font: Type.sized(18, Font.Bold) }
                        }
                        MouseArea { anchors.fill: parent; onClicked: lightbox.show(tileItem.modelData.url) }
                    }
                }
            }
            TypeText { objectName: "otherAttachments"; Layout.fillWidth: true; visible: text !== ""; style: Type.Secondary; text: details.otherText }

            // Reply window
            Rectangle {
                objectName: "replyWindow"
                Layout.fillWidth: true
                implicitHeight: windowRow.implicitHeight + 20
                radius: 12
                color: details.windowOpen ? (T.dark ? T.alpha("#EFF4FF", 0.08) : "#EFF4FF") : T.alpha(T.error, 0.5)
                Accessible.role: Accessible.StaticText
                Accessible.name: details.windowText
                RowLayout {
                    id: windowRow
                    x: 12; y: 10
                    width: parent.width - 24
                    spacing: 8
                    Icon { name: details.windowOpen ? "schedule" : "lock_clock"; size: 18; color: details.windowOpen ? T.accent : T.error }
                    Text { Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: details.windowText; color: T.ink; font: Type.sized(12.5, Font.Medium) }
                }
            }

            // Private notes
            TypeText { Layout.fillWidth: true; style: Type.Label; text: "Private notes" }
            TypeText {
                Layout.fillWidth: true
                visible: details.notes.length === 0
                style: Type.Secondary
                text: "Nothing yet. Notes are only ever seen by staff."
            }
            Repeater {
                model: details.notes
                Rectangle {
                    required property var modelData
                    objectName: "note"
                    Layout.fillWidth: true
                    implicitHeight: noteColumn.implicitHeight + 20
                    radius: 12
                    color: T.raised
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.content + ", " + modelData.meta
                    Column {
                        id: noteColumn
                        x: 12; y: 10
                        width: parent.width - 24
                        spacing: 4
                        Text { width: parent.width; wrapMode: Text.Wrap; textFormat: Text.PlainText; text: modelData.content; color: T.ink; font: Type.sized(13.5, Font.Normal); horizontalAlignment: Kit.alignFor(text) }
                        TypeText { width: parent.width; style: Type.Label; text: modelData.meta }
                    }
                }
            }
        }
    }

    TagSheet { id: tagSheet; model: details }
    NoteDialog { id: noteDialog; onSave: text => details.saveNote(text) }
    OrdersSheet {
        id: ordersSheet
        model: details
        openOrder: id => Bookings.showOrderDetails(panel, id)
        // The footer closes the panel on the way to the sheet.
        onOpened: panel.close()
    }
    MediaLightbox { id: lightbox }
}
