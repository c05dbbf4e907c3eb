import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// "Change password": the current one and a new one of eight characters or more.
ColumnLayout {
    id: editor
    objectName: "passwordEditor"
    property alias root: model.root
    signal done()
    spacing: 12
    width: parent ? parent.width : 0

    PasswordEditorModel {
        id: model
        onSaved: editor.done()
    }

    TypeText { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; style: Type.Section; text: "Change password" }
    AuthField {
        inputName: "passwordCurrentInput"
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        label: "Current password"
        icon: "lock_outline"
        obscured: true
        inputHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        onEdited: t => model.current = t
    }
    ColumnLayout {
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        spacing: 4
        AuthField {
            inputName: "passwordNewInput"
            Layout.fillWidth: true
            label: "New password"
            icon: "lock_reset"
            obscured: true
            inputHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onEdited: t => model.next = t
        }
        TypeText { Layout.fillWidth: true; style: Type.Label; text: "Eight characters or more" }
    }
    Text {
        objectName: "passwordError"
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20
        visible: model.errorText !== ""
        text: model.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Type.sized(12.5, Font.Normal)
        color: T.error
    }
    FilledButton {
        objectName: "passwordSave"
        Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 16
        text: model.busy ? "Changing" : "Change password"
        enabled: model.valid && !model.busy
        onClicked: model.save()
    }
}
