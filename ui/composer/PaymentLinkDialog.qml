import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// "Generate Payment Link": an amount and a description; "Send Link" hands back the finished
// message, "Cancel" nothing.
Popup {
    id: dialog
    objectName: "paymentDialog"
    property var model: null
    property string amountError: ""
    property string descriptionError: ""
    signal finished(string message)

    parent: Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 32, 420) : 0
    padding: 20
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: T.card; radius: 20 }
    onOpened: {
        amount.text = ""
        description.text = "Service & Booking Payment"
        amountError = ""
        descriptionError = ""
        amount.forceActiveFocus()
    }

    function submit() {
        amountError = model.amountError(amount.text)
        descriptionError = model.descriptionError(description.text)
        if (amountError !== "" || descriptionError !== "")
            return
        const message = model.paymentMessage(amount.text, description.text)
        close()
        finished(message)
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            spacing: 10
            Icon { name: "credit_card"; size: 22; color: T.accent }
            Text { Layout.fillWidth: true; text: "Generate Payment Link"; color: T.ink; font: Type.font(Type.Section); textFormat: Text.PlainText; wrapMode: Text.Wrap }
        }
        Text { text: "Amount (OMR)"; color: T.soft; font: Type.font(Type.Label); textFormat: Text.PlainText }
        TextField {
            id: amount
            objectName: "paymentAmount"
            Layout.fillWidth: true
            placeholderText: "e.g. 25.000"
            leftPadding: prefix.width + 14
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Accessible.name: "Amount (OMR)"
            Text { id: prefix; x: 10; anchors.verticalCenter: parent.verticalCenter; text: "OMR "; color: T.soft; font: amount.font; textFormat: Text.PlainText }
            onAccepted: dialog.submit()
        }
        Text { objectName: "paymentAmountError"; visible: text !== ""; text: dialog.amountError; color: T.error; font: Type.font(Type.Label); textFormat: Text.PlainText }
        Text { text: "Description / Reference"; color: T.soft; font: Type.font(Type.Label); textFormat: Text.PlainText }
        TextField {
            id: description
            objectName: "paymentDescription"
            Layout.fillWidth: true
            placeholderText: "e.g. Desert Safari Deposit"
            Accessible.name: "Description / Reference"
            onAccepted: dialog.submit()
        }
        Text { objectName: "paymentDescriptionError"; visible: text !== ""; text: dialog.descriptionError; color: T.error; font: Type.font(Type.Label); textFormat: Text.PlainText }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            TextAction { objectName: "paymentCancel"; text: "Cancel"; onClicked: dialog.close() }
            FilledButton { objectName: "paymentSend"; text: "Send Link"; onClicked: dialog.submit() }
        }
    }
}
