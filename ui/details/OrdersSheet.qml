import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// Every booking of the customer, one row each.
DetailsSheet {
    id: sheet
    objectName: "ordersSheet"
    property var model: null
    property var openOrder: function (id) {}

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        PageHeader {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            title: "Bookings"
            subtitle: sheet.model ? sheet.model.ordersSubtitle : ""
        }
        ListView {
            id: list
            objectName: "ordersList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.model ? sheet.model.orders : null
            delegate: OrderRow {
                width: list.width
                tapAction: () => sheet.openOrder(orderId)
            }
        }
    }
}
