import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One payment proof waiting for staff: who paid, for which booking, how much, the receipt, and
// the two answers.
FCard {
    id: card
    required property string paymentId
    required property string customerName
    required property string detail
    required property string amount
    required property string proofUrl
    required property bool busy
    property bool canAct: true
    signal verify(bool approved)

    objectName: "payment-" + paymentId
    implicitHeight: body.implicitHeight + 2 * padding
    Accessible.name: customerName + ", " + detail + ", " + amount

    ColumnLayout {
        id: body
        width: parent.width
        spacing: 6
        Text {
            Layout.fillWidth: true
            text: card.customerName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Type.sized(15, Font.Bold)
            color: T.ink
        }
        Text {
            Layout.fillWidth: true
            text: card.detail
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Type.sized(12, Font.Normal)
            color: T.soft
        }
        Text {
            text: card.amount
            textFormat: Text.PlainText
            font: Type.sized(18, Font.Bold)
            color: T.ink
        }
        ReceiptImage {
            objectName: "proof"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.preferredHeight: implicitHeight
            url: card.proofUrl
            imageHeight: 190
            failedHeight: 80
            failedText: "The receipt image could not be loaded"
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 6
            spacing: 10
            visible: card.canAct
            OutlinedButton {
                objectName: "reject"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Reject"
                enabled: !card.busy
                onClicked: card.verify(false)
            }
            FilledButton {
                objectName: "approve"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Approve"
                enabled: !card.busy
                onClicked: card.verify(true)
            }
        }
    }
}
