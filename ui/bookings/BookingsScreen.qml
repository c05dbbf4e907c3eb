import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The bookings section: the bookings with their status filter and next steps, and the payment
// proofs waiting for a staff member's approval.
Rectangle {
    id: screen
    objectName: "bookingsScreen"
    color: T.page
    property alias model: vm
    property alias currentTab: tabs.currentIndex

    BookingsScreenModel { id: vm }
    // The first load starts once the screen is up.
    Component.onCompleted: Qt.callLater(vm.load)

    // The desktop's twin of pull to refresh.
    Shortcut {
        sequences: ["F5"]
        onActivated: vm.load()
    }

    readonly property var filters: [
        { value: "", label: "All" },
        { value: "PENDING_PAYMENT", label: "Unpaid" },
        { value: "PAYMENT_SUBMITTED", label: "Checking" },
        { value: "CONFIRMED", label: "Confirmed" },
        { value: "COMPLETED", label: "Done" }
    ]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        FHeader {
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 12
            Layout.topMargin: 16; Layout.bottomMargin: 12
            title: "Bookings"
            subtitle: "Reservations and payments"
            trailing: Component {
                IconAction {
                    objectName: "refreshBookings"
                    icon: "refresh"
                    label: "Refresh"
                    tapAction: () => vm.load()
                }
            }
        }

        TabBar {
            id: tabs
            objectName: "bookingTabs"
            Layout.fillWidth: true
            background: Rectangle {
                color: T.card
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: T.hairline }
            }
            TabButton {
                objectName: "bookingsTab"
                text: "Bookings"
                Accessible.name: text
                font: Type.sized(14, Font.DemiBold)
            }
            TabButton {
                id: paymentsTab
                objectName: "paymentsTab"
                text: "Payments"
                Accessible.name: Kit.pillLabel(text, vm.paymentCount)
                font: Type.sized(14, Font.DemiBold)
                contentItem: Item {
                    implicitWidth: tabRow.implicitWidth
                    implicitHeight: tabRow.implicitHeight
                    Row {
                        id: tabRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: paymentsTab.text
                            font: paymentsTab.font
                            color: paymentsTab.checked ? T.accent : T.soft
                        }
                        Rectangle {
                            objectName: "paymentCountPill"
                            visible: vm.paymentCount > 0
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(20, countText.implicitWidth + 12)
                            height: 20
                            radius: 10
                            color: T.error
                            Text {
                                id: countText
                                objectName: "paymentCount"
                                anchors.centerIn: parent
                                text: vm.paymentCount
                                font: Type.sized(11, Font.Bold)
                                color: T.onError
                            }
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "bookingSkeletons"
                anchors.fill: parent
                anchors.margins: 16
                visible: vm.loading
                Repeater { model: 5; FSkeleton { width: parent.width; blockHeight: 116 } }
            }

            FEmpty {
                objectName: "bookingsError"
                anchors.centerIn: parent
                visible: !vm.loading && vm.error !== ""
                icon: "cloud_off"
                title: "Could not load bookings"
                message: vm.error
                actionLabel: "Try again"
                action: () => vm.load()
            }

            StackLayout {
                anchors.fill: parent
                visible: !vm.loading && vm.error === ""
                currentIndex: tabs.currentIndex

                // Bookings tab
                ColumnLayout {
                    spacing: 0
                    ListView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 52
                        orientation: ListView.Horizontal
                        spacing: 8
                        leftMargin: 16; rightMargin: 16; topMargin: 8; bottomMargin: 8
                        clip: true
                        model: screen.filters
                        delegate: FilterPill {
                            required property var modelData
                            objectName: "filter-" + (modelData.value === "" ? "ALL" : modelData.value)
                            label: modelData.label
                            selected: vm.status === modelData.value
                            tapAction: () => vm.status = modelData.value
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        FEmpty {
                            objectName: "noBookings"
                            anchors.centerIn: parent
                            visible: vm.orderCount === 0
                            icon: "receipt"
                            title: "No bookings here"
                            message: "Nothing matches this filter yet."
                        }
                        PullRefreshList {
                            id: orderView
                            objectName: "orderList"
                            anchors.fill: parent
                            visible: vm.orderCount > 0
                            spacing: 8
                            topMargin: 8
                            bottomMargin: 16
                            model: vm.orders
                            onRefresh: vm.load()
                            delegate: OrderCard {
                                id: orderCard
                                x: 16
                                width: orderView.width - 32
                                onOpen: vm.openDetails(orderCard, orderId)
                                onAct: vm.act(orderId)
                            }
                        }
                    }
                }

                // Payments tab
                Item {
                    FEmpty {
                        objectName: "noPayments"
                        anchors.centerIn: parent
                        visible: vm.paymentCount === 0
                        icon: "task_alt"
                        title: "Nothing to check"
                        message: "Payments waiting on approval will appear here as customers send proof."
                    }
                    PullRefreshList {
                        id: paymentView
                        objectName: "paymentList"
                        anchors.fill: parent
                        visible: vm.paymentCount > 0
                        spacing: 12
                        topMargin: 12
                        bottomMargin: 16
                        model: vm.payments
                        onRefresh: vm.load()
                        delegate: PaymentCard {
                            x: 16
                            width: paymentView.width - 32
                            canAct: vm.canAct
                            onVerify: approved => vm.verify(paymentId, approved)
                        }
                    }
                }
            }
        }
    }
}
