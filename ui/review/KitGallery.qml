import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// Every kit piece on one page, for the review tool.
Rectangle {
    objectName: "kit"
    color: T.page
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            LabelledDivider { width: Math.min(parent.width, 420); label: "or continue with" }
            PageHeader { width: parent.width; title: "Interface kit"; subtitle: "Every building block, in the current theme" }
            FHeader {
                width: parent.width
                title: "Bookings"
                subtitle: "F header with a trailing button"
                trailing: Component { FilledButton { text: "New" } }
            }
            Row {
                spacing: 8
                FilterPill { label: "All"; selected: true; count: 12; tapAction: function () {} }
                FilterPill { label: "Unread"; count: 3; tapAction: function () {} }
                FilterPill { label: "Mine"; tapAction: function () {} }
            }
            Row {
                spacing: 8
                StatusBadge { label: "NEUTRAL"; tone: Tone.Neutral }
                StatusBadge { label: "BRAND"; tone: Tone.Brand }
                StatusBadge { label: "PAID"; tone: Tone.Success }
                StatusBadge { label: "PENDING"; tone: Tone.Pending }
                StatusBadge { label: "CANCELLED"; tone: Tone.Danger }
                FBadge { label: "VIP"; icon: "star"; tint: "#B45309" }
                LiveBadge { connected: true }
                LiveBadge { connected: false }
            }
            SearchField { width: Math.min(parent.width, 420); hint: "Search conversations"; text: "wadi" }
            Row {
                spacing: 12
                Avatar { name: "Aisha Al Balushi"; size: 44 }
                Avatar { name: "ليلى"; size: 44 }
                Avatar { name: ""; size: 44 }
                Avatar { name: "Chen Wei 🌏"; size: 44 }
                FAvatar { text: "MK"; size: 44 }
                IconAction { icon: "call"; label: "Call"; tapAction: function () {} }
                IconAction { icon: "more_vert"; label: "More" }
            }
            Panel {
                width: Math.min(parent.width, 420)
                height: 72
                tapAction: function () {}
                TypeText { width: parent.width; text: "A panel with a tap ripple" }
            }
            Panel {
                width: Math.min(parent.width, 420)
                highlighted: true
                Column {
                    width: parent.width
                    spacing: 6
                    TypeText { width: parent.width; text: "مرحبا، هل الرحلة متاحة غدا؟" }
                    StatusBadge { label: "Needs reply"; tone: Tone.Brand; outlined: true }
                }
            }
            FCard {
                width: Math.min(parent.width, 420)
                height: 80
                TypeText { width: parent.width; style: Type.Secondary; text: "An F card with the lift shadow" }
            }
            ListRow {
                width: Math.min(parent.width, 420)
                TypeText { width: parent.width; text: "A list row" }
            }
            SkeletonRow { width: Math.min(parent.width, 420) }
            FSkeleton { width: Math.min(parent.width, 420); blockHeight: 48 }
            Flow {
                width: parent.width
                spacing: 48
                EmptyState { width: 260; icon: "inbox"; title: "No conversations"; message: "New messages show here."; actionLabel: "Try again"; action: function () {} }
                FEmpty { width: 260; icon: "event"; title: "No bookings"; message: "Bookings show here."; actionLabel: "Refresh"; action: function () {} }
            }
        }
    }
}
