import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// Asks for a private note. A note that was not saved comes back here with its text and the reason.
Dialog {
    id: dialog
    objectName: "noteDialog"
    property string problem
    signal save(string text)

    function ask(text, why) {
        field.text = text
        problem = why
        open()
    }

    parent: Overlay.overlay
    modal: true
    width: parent ? Math.min(parent.width - 32, 420) : 320
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    title: "Private note"
    onOpened: field.forceActiveFocus()
    background: Rectangle { color: T.card; radius: 16 }

    ColumnLayout {
        width: parent.width
        spacing: 8
        ScrollView {
            Layout.fillWidth: true
            // Up to three lines before it scrolls.
            Layout.preferredHeight: Math.min(field.implicitHeight, field.font.pixelSize * 1.45 * 3 + field.topPadding + field.bottomPadding)
            TextArea {
                id: field
                objectName: "noteField"
                wrapMode: TextArea.Wrap
                placeholderText: "Only staff can see this"
                placeholderTextColor: T.soft
                color: T.ink
                font: Type.sized(14.5, Font.Normal)
                horizontalAlignment: Kit.alignFor(text)
                Accessible.role: Accessible.EditableText
                Accessible.name: "Only staff can see this"
            }
        }
        Text {
            objectName: "noteProblem"
            Layout.fillWidth: true
            visible: dialog.problem !== ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.problem
            color: T.error
            font: Type.sized(12.5, Font.Normal)
        }
    }
    footer: DialogButtonBox {
        background: null
        TextAction { objectName: "noteCancel"; text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        TextAction { objectName: "noteSave"; text: "Save"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
    }
    onAccepted: dialog.save(field.text)
}
