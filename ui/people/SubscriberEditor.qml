import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// Adds a contact or edits one: name, phone (new contacts only), e-mail, language, opt-in, labels.
DetailsSheet {
    id: sheet
    objectName: "subscriberEditor"
    property var source: null
    property alias form: form
    heightShare: 0.9

    function openFor(contactId) {
        form.edit(source, contactId)
        open()
    }

    SubscriberForm {
        id: form
        objectName: "subscriberForm"
        onSaved: {
            sheet.close()
            if (sheet.source)
                sheet.source.load()
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        // Lifted above an on-screen keyboard where there is one.
        anchors.bottomMargin: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
        contentHeight: fields.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: fields
            x: 20
            width: scroller.width - 40
            spacing: 10

            Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: form.title; color: T.ink; font: Type.sized(17, Font.Bold); Accessible.role: Accessible.Heading; Accessible.name: text }

            EditorField {
                objectName: "nameField"
                label: "Name"
                text: form.name
                onEdited: value => form.name = value
            }
            EditorField {
                objectName: "phoneField"
                label: "Phone, with country code"
                text: form.phone
                enabled: form.isNew
                hint: form.phoneHint
                inputHints: Qt.ImhDialableCharactersOnly
                onEdited: value => form.phone = value
            }
            EditorField {
                objectName: "emailField"
                label: "Email (optional)"
                text: form.email
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                onEdited: value => form.email = value
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Text { textFormat: Text.PlainText; text: "Writes in"; color: T.ink; font: Type.sized(14, Font.Medium) }
                AuthSegmented {
                    objectName: "langChoice"
                    Layout.fillWidth: true
                    options: [{ icon: "", label: "English" }, { icon: "", label: "العربية" }]
                    selectedIndex: form.lang === "ar" ? 1 : 0
                    onPicked: index => form.lang = index === 1 ? "ar" : "en"
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: !form.isNew
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; wrapMode: Text.Wrap; text: "Can be messaged on WhatsApp"; color: T.ink; font: Type.sized(14, Font.Medium) }
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; wrapMode: Text.Wrap; text: form.optInText; color: T.soft; font: Type.sized(12, Font.Normal) }
                }
                Switch {
                    objectName: "optInSwitch"
                    checked: form.whatsappOptIn
                    onToggled: form.whatsappOptIn = checked
                    Accessible.name: "Can be messaged on WhatsApp"
                }
            }

            TypeText { Layout.fillWidth: true; Layout.topMargin: 4; style: Type.Section; text: "Labels" }
            TypeText { objectName: "tagRefusal"; Layout.fillWidth: true; visible: form.tagRefusal !== ""; style: Type.Secondary; text: form.tagRefusal }
            Flow {
                Layout.fillWidth: true
                visible: form.tags.length > 0
                spacing: 6
                Repeater {
                    model: form.tags
                    RemovableChip {
                        required property string modelData
                        objectName: "tag " + modelData
                        label: modelData
                        removable: form.tagRefusal === ""
                        removeAction: () => form.removeLabel(modelData)
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                visible: form.suggestions.length > 0 && form.tagRefusal === ""
                spacing: 6
                Repeater {
                    model: form.suggestions
                    RemovableChip {
                        required property string modelData
                        objectName: "suggestion " + modelData
                        label: modelData
                        removable: false
                        color: "transparent"
                        tapAction: () => form.addLabel(modelData)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: form.tagRefusal === ""
                spacing: 6
                TextField {
                    id: newLabel
                    objectName: "newLabelField"
                    Layout.fillWidth: true
                    placeholderText: "Add a label"
                    placeholderTextColor: T.soft
                    color: T.ink
                    font: Type.sized(14.5, Font.Normal)
                    text: form.newLabel
                    onTextEdited: form.newLabel = text
                    EnterKey.type: Qt.EnterKeyDone
                    onAccepted: form.addLabel(text)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Add a label"
                }
                IconAction { objectName: "addLabel"; icon: "add"; label: "Add label"; tint: T.accent; tapAction: () => form.addLabel(newLabel.text) }
            }

            Text {
                objectName: "editorError"
                Layout.fillWidth: true
                visible: form.error !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: form.error
                color: T.error
                font: Type.sized(12.5, Font.Normal)
            }

            FilledButton {
                objectName: "saveSubscriber"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: form.buttonText
                enabled: form.valid && !form.saving
                onClicked: form.save()
            }
        }
    }
}
