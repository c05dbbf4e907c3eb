import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One booking of the customer: tour and total, number · date · party, status and payment.
ListRow {
    id: orderRow
    required property string orderId
    required property string tourName
    required property string amount
    required property string line
    required property string status
    required property int statusTone
    required property string payment
    required property int paymentTone
    Accessible.name: tourName + ", " + amount + ", " + status + ", " + payment

    ColumnLayout {
        width: parent.width
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; color: T.ink; font: Type.sized(14.5, Font.DemiBold); text: orderRow.tourName }
            Text { textFormat: Text.PlainText; color: T.ink; font: Type.sized(13.5, Font.Bold); text: orderRow.amount }
        }
        Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; color: T.soft; font: Type.font(Type.Secondary); text: orderRow.line }
        Row {
            spacing: 6
            StatusBadge { label: orderRow.status; tone: orderRow.statusTone }
            StatusBadge { label: orderRow.payment; tone: orderRow.paymentTone }
        }
    }
}
