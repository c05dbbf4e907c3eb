import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// "Your details": name, e-mail and phone, saved together.
ColumnLayout {
    id: editor
    objectName: "detailsEditor"
    property alias page: model.page
    signal done()
    spacing: 12
    width: parent ? parent.width : 0

    DetailsEditorModel {
        id: model
        onSaved: editor.done()
    }

    TypeText { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; style: Type.Section; text: "Your details" }
    AuthField {
        inputName: "detailsNameInput"
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        label: "Name"
        icon: "person_outline"
        text: model.name
        inputHints: Qt.ImhNoPredictiveText
        onEdited: t => model.name = t
    }
    ColumnLayout {
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        spacing: 4
        AuthField {
            inputName: "detailsEmailInput"
            Layout.fillWidth: true
            label: "Email"
            icon: "mail_outline"
            text: model.email
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onEdited: t => model.email = t
        }
        TypeText { Layout.fillWidth: true; style: Type.Label; text: "You sign in with this address" }
    }
    ColumnLayout {
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        spacing: 4
        AuthField {
            inputName: "detailsPhoneInput"
            Layout.fillWidth: true
            label: "Phone"
            icon: "phone"
            text: model.phone
            inputHints: Qt.ImhDialableCharactersOnly
            onEdited: t => model.phone = t
        }
        TypeText { Layout.fillWidth: true; style: Type.Label; text: "Where a one-time sign-in code is sent" }
    }
    Text {
        objectName: "detailsError"
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        visible: model.errorText !== ""
        text: model.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Type.sized(12.5, Font.Normal)
        color: T.error
    }
    FilledButton {
        objectName: "detailsSave"
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 16
        text: model.busy ? "Saving" : "Save"
        enabled: !model.busy
        onClicked: model.save()
    }
}
