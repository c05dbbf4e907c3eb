import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// One booking in full, read only: a bottom sheet on narrow windows, a side sheet on wide ones.
Popup {
    id: sheet
    objectName: "orderSheet"
    property alias orderId: vm.orderId
    property alias model: vm
    readonly property bool side: parent ? parent.width >= 900 : false
    readonly property var view: vm.view

    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: !parent ? 0 : side ? Math.min(560, parent.width * 0.5) : parent.width
    height: !parent ? 0 : side ? parent.height : parent.height * 0.9
    x: side && parent ? parent.width - width : 0
    y: side || !parent ? 0 : parent.height - height
    background: Rectangle {
        color: T.card
        radius: sheet.side ? 0 : 22
        // Only the top corners of a bottom sheet are round.
        Rectangle { visible: !sheet.side; anchors.bottom: parent.bottom; width: parent.width; height: 22; color: T.card }
    }

    OrderSheetModel { id: vm }
    ImageViewer { id: viewer }

    contentItem: ColumnLayout {
        spacing: 0

        // The handle: a downward drag closes the bottom sheet.
        Item {
            visible: !sheet.side
            Layout.fillWidth: true
            Layout.preferredHeight: 22
            Rectangle { anchors.centerIn: parent; width: 40; height: 4; radius: 2; color: T.hairline }
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: if (!active && translation.y > 80) sheet.close()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "sheetSkeletons"
                visible: vm.loading
                anchors.fill: parent
                anchors.margins: 20
                spacing: 14
                Skeleton { width: 180; height: 28; radius: 8 }
                Repeater {
                    model: [90, 120, 120]
                    Skeleton { required property int modelData; width: parent.width; height: modelData; radius: 14 }
                }
            }

            EmptyState {
                objectName: "sheetError"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !vm.loading && !vm.ready
                icon: "cloud_off"
                title: vm.error !== "" ? vm.error : "That booking could not be loaded"
                actionLabel: "Try again"
                action: () => vm.load()
            }

            Flickable {
                id: scroller
                objectName: "sheetContent"
                anchors.fill: parent
                visible: vm.ready
                clip: true
                contentWidth: width
                contentHeight: content.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: content
                    x: 16
                    y: 8
                    width: scroller.width - 32
                    spacing: 12

                    // Title row
                    RowLayout {
                        Layout.fillWidth: true
                        IconAction { objectName: "sheetBack"; icon: "arrow_back"; label: "Back"; tapAction: () => sheet.close() }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: "Booking Details"
                            font: Type.sized(16, Font.Bold)
                            color: T.soft
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        IconAction { objectName: "sheetClose"; icon: "close"; label: "Close"; tapAction: () => sheet.close() }
                    }

                    Text {
                        objectName: "sheetTour"
                        Layout.fillWidth: true
                        text: sheet.view.tourName ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Type.sized(20, Font.ExtraBold)
                        color: T.ink
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        TypeText { style: Type.Secondary; text: sheet.view.orderNumber ?? ""; wrapMode: Text.NoWrap }
                        IconAction {
                            objectName: "copyBookingNumber"
                            icon: "content_copy"
                            label: "Copy booking number"
                            tapAction: () => vm.copy(sheet.view.orderNumber, "Booking number copied")
                        }
                        Item { Layout.fillWidth: true }
                    }

                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        StatusBadge { objectName: "sheetStatus"; label: sheet.view.statusLabel ?? ""; tone: sheet.view.statusTone ?? Tone.Pending }
                        StatusBadge { objectName: "sheetPayment"; label: sheet.view.paymentStatus ?? ""; tone: sheet.view.paymentTone ?? Tone.Pending }
                        StatusBadge { objectName: "sheetChannel"; label: sheet.view.channel ?? ""; tone: Tone.Neutral }
                    }

                    Panel {
                        objectName: "cancelNote"
                        Layout.fillWidth: true
                        visible: (sheet.view.cancelNote ?? "") !== ""
                        implicitHeight: cancelText.implicitHeight + 2 * padding
                        Text {
                            id: cancelText
                            width: parent.width
                            text: sheet.view.cancelNote ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: T.error
                            font: Type.sized(13.5, Font.Medium)
                        }
                    }

                    // Trip
                    Panel {
                        Layout.fillWidth: true
                        implicitHeight: trip.implicitHeight + 2 * padding
                        ColumnLayout {
                            id: trip
                            width: parent.width
                            spacing: 12
                            SheetLine { objectName: "lineDeparts"; Layout.fillWidth: true; icon: "calendar_today"; label: "Departs"; value: sheet.view.departs ?? "" }
                            SheetLine { objectName: "lineParty"; Layout.fillWidth: true; icon: "group"; label: "Party"; value: sheet.view.party ?? "" }
                            SheetLine { Layout.fillWidth: true; visible: sheet.view.hasCity ?? false; icon: "place"; label: "City"; value: sheet.view.city ?? "" }
                            SheetLine { Layout.fillWidth: true; visible: (sheet.view.pickup ?? "") !== ""; icon: "directions_car"; label: "Pickup"; value: sheet.view.pickup ?? "" }
                            SheetLine { Layout.fillWidth: true; visible: (sheet.view.requests ?? "") !== ""; icon: "sticky_note_2"; label: "Requests"; value: sheet.view.requests ?? "" }
                        }
                    }

                    // Customer
                    Panel {
                        Layout.fillWidth: true
                        implicitHeight: customer.implicitHeight + 2 * padding
                        RowLayout {
                            id: customer
                            width: parent.width
                            spacing: 12
                            Avatar { name: sheet.view.customerName ?? ""; size: 40 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text { Layout.fillWidth: true; text: sheet.view.customerName ?? ""; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; font: Type.sized(15, Font.Bold); color: T.ink }
                                Text { Layout.fillWidth: true; text: sheet.view.customerContact ?? ""; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; font: Type.font(Type.Secondary); color: T.soft }
                            }
                            IconAction {
                                objectName: "copyNumber"
                                icon: "content_copy"
                                label: "Copy number"
                                tapAction: () => vm.copy(sheet.view.customerPhone, "Number copied")
                            }
                        }
                    }

                    // Money
                    SectionLabel { text: "Money" }
                    Panel {
                        objectName: "moneyPanel"
                        Layout.fillWidth: true
                        implicitHeight: moneyRows.implicitHeight + 2 * padding
                        ColumnLayout {
                            id: moneyRows
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: sheet.view.money ?? []
                                MoneyRow {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    objectName: "money-" + modelData.label
                                    label: modelData.label
                                    value: modelData.value
                                    divider: modelData.divider
                                    emphasised: modelData.emphasised
                                    tint: modelData.danger ? T.error : "transparent"
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: sheet.view.paidBy ?? ""
                                textFormat: Text.PlainText
                                font: Type.font(Type.Label)
                                color: T.soft
                            }
                        }
                    }

                    // Payments
                    SectionLabel { text: "Payments"; visible: (sheet.view.payments ?? []).length > 0 }
                    Repeater {
                        model: sheet.view.payments ?? []
                        Panel {
                            id: paymentPanel
                            required property var modelData
                            required property int index
                            objectName: "paymentLine-" + index
                            Layout.fillWidth: true
                            implicitHeight: paymentBody.implicitHeight + 2 * padding
                            ColumnLayout {
                                id: paymentBody
                                width: parent.width
                                spacing: 6
                                RowLayout {
                                    Layout.fillWidth: true
                                    Text { Layout.fillWidth: true; text: paymentPanel.modelData.amount; textFormat: Text.PlainText; font: Type.sized(15, Font.Bold); color: T.ink }
                                    StatusBadge { label: paymentPanel.modelData.status; tone: paymentPanel.modelData.tone }
                                }
                                Text { Layout.fillWidth: true; text: paymentPanel.modelData.detail; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: Type.sized(13.5, Font.Normal); color: T.soft }
                                Text { Layout.fillWidth: true; visible: text !== ""; text: paymentPanel.modelData.reference; textFormat: Text.PlainText; font: Type.sized(11.5, Font.Bold); color: T.ink }
                                Text { Layout.fillWidth: true; visible: text !== ""; text: paymentPanel.modelData.rejection; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: Type.sized(12.5, Font.Normal); color: T.error }
                                ReceiptImage {
                                    objectName: "receipt-" + paymentPanel.index
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: implicitHeight
                                    url: paymentPanel.modelData.receipt
                                    imageHeight: 160
                                    failedHeight: 60
                                    failedText: "The receipt could not be loaded"
                                    tapAction: () => viewer.show(paymentPanel.modelData.receipt)
                                }
                            }
                        }
                    }

                    // Vouchers
                    SectionLabel { text: "Voucher"; visible: (sheet.view.vouchers ?? []).length > 0 }
                    Repeater {
                        model: sheet.view.vouchers ?? []
                        Panel {
                            id: voucherPanel
                            required property var modelData
                            objectName: "voucher-" + modelData.code
                            Layout.fillWidth: true
                            implicitHeight: voucherBody.implicitHeight + 2 * padding
                            Accessible.name: modelData.code + ", " + modelData.status
                            tapAction: () => vm.copy(voucherPanel.modelData.code, "Voucher code copied")
                            RowLayout {
                                id: voucherBody
                                width: parent.width
                                spacing: 12
                                Icon { name: "confirmation_number"; size: 22; color: T.accent }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text { Layout.fillWidth: true; text: voucherPanel.modelData.code; textFormat: Text.PlainText; font: Type.spaced(15, Font.Bold, 0.6); color: T.ink }
                                    Text { Layout.fillWidth: true; visible: text !== ""; text: voucherPanel.modelData.checkedIn; textFormat: Text.PlainText; font: Type.font(Type.Secondary); color: T.soft }
                                }
                                StatusBadge { label: voucherPanel.modelData.status; tone: voucherPanel.modelData.tone }
                            }
                        }
                    }

                    // History
                    SectionLabel { text: "History" }
                    Panel {
                        objectName: "historyPanel"
                        Layout.fillWidth: true
                        implicitHeight: historyRows.implicitHeight + 2 * padding
                        ColumnLayout {
                            id: historyRows
                            width: parent.width
                            spacing: 10
                            Repeater {
                                model: sheet.view.history ?? []
                                RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: 10
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + ", " + modelData.at
                                    Rectangle { width: 6; height: 6; radius: 3; color: T.accent }
                                    Text { Layout.fillWidth: true; text: parent.modelData.label; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; font: Type.sized(13.5, Font.Normal); color: T.ink }
                                    Text { text: parent.modelData.at; textFormat: Text.PlainText; font: Type.font(Type.Label); color: T.soft }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
