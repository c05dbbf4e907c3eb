import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tolvan.Ui

// The reply bar under the open conversation. A staff member who may not send never gets it.
Rectangle {
    id: composer
    objectName: "composer"
    property var store: null
    readonly property alias model: state
    // The library button was pressed; the shell's reply library opens through Replies as well.
    signal libraryRequested()

    // A text chosen in the reply library goes after what is typed.
    function insertText(text) { state.insertText(text); field.forceActiveFocus() }
    function focusField() { field.forceActiveFocus() }
    function dropFiles(urls) { state.filesChosen(urls, "") }
    function openAttachments() { sheet.open() }

    visible: state.canSend
    implicitHeight: visible ? column.implicitHeight + 16 : 0
    color: T.card

    ComposerModel {
        id: state
        objectName: "composerModel"
        store: composer.store
        onTextReplaced: {
            if (field.text !== state.text)
                field.text = state.text
            field.cursorPosition = field.length
        }
        onTextChanged: if (field.text !== state.text) field.text = state.text
        onFileRequested: kind => {
            picker.kind = kind
            picker.nameFilters = kind === "gallery" ? ["Pictures (*.jpg *.jpeg *.png *.gif *.webp *.heic)"] : ["All files (*)"]
            picker.open()
        }
        onPaymentDialogRequested: payment.open()
    }

    Rectangle { width: parent.width; height: 1; color: T.hairline }

    // A saved reply or suggestion picked in the library comes back into this field.
    Connections {
        target: Replies
        function onReplyChosen(text) { composer.insertText(text) }
    }

    DropArea {
        anchors.fill: parent
        onDropped: drop => { if (drop.hasUrls) { composer.dropFiles(drop.urls); drop.accept() } }
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        spacing: 6

        // A customer message that came while this reply was being written.
        RowLayout {
            objectName: "composerNotice"
            Layout.fillWidth: true
            visible: state.notice !== ""
            spacing: 6
            Icon { name: "mark_chat_unread"; size: 16; color: T.accent }
            Text {
                Layout.fillWidth: true
                text: state.notice
                color: T.ink
                font: Type.font(Type.Label)
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            IconAction { icon: "close"; label: "Dismiss"; width: 32; height: 32; tapAction: () => state.dismissNotice() }
        }

        ListView {
            id: strip
            objectName: "quickReplyStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            visible: count > 0
            orientation: ListView.Horizontal
            spacing: 6
            clip: true
            model: state.quickReplies
            delegate: Rectangle {
                id: chip
                required property int index
                required property var modelData
                height: 34
                width: chipRow.implicitWidth + 20
                radius: 17
                color: T.alpha(T.accent, 0.10)
                border.color: T.alpha(T.accent, 0.3)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.onPressAction: state.chooseQuickReply(index)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon { name: "bolt"; size: 16; color: T.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: chip.modelData.label; color: T.ink; font: Type.font(Type.Label); textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { anchors.fill: parent; onClicked: { state.chooseQuickReply(chip.index); field.forceActiveFocus() } }
            }
        }

        Text {
            objectName: "composerStatus"
            Layout.fillWidth: true
            visible: state.status !== ""
            text: state.status
            color: state.statusFailed ? T.error : T.soft
            font: Type.font(Type.Label)
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        // The input row stays in place under the recording bar: hiding it would take the held
        // microphone away from the pointer and end the recording at once.
        Item {
            Layout.fillWidth: true
            implicitHeight: inputRow.implicitHeight
        RowLayout {
            id: inputRow
            objectName: "inputRow"
            width: parent.width
            opacity: state.recording ? 0 : 1
            spacing: 4

            IconAction {
                objectName: "attachButton"
                icon: "attach_file"
                label: "Attach"
                enabled: !state.busy
                opacity: enabled ? 1 : 0.4
                tapAction: () => sheet.open()
            }
            IconAction {
                objectName: "libraryButton"
                icon: "bookmarks"
                label: "Saved replies and templates"
                enabled: !state.busy
                opacity: enabled ? 1 : 0.4
                tapAction: () => {
                    composer.libraryRequested()
                    Replies.showReplyLibrary(false)
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(field.implicitHeight, field.lineHeight * 5 + field.topPadding + field.bottomPadding)
                TextArea {
                    id: field
                    objectName: "composerField"
                    readonly property real lineHeight: font.pixelSize * 1.4
                    placeholderText: "Message…"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    Accessible.name: "Message…"
                    background: Rectangle { radius: 20; color: T.field }
                    leftPadding: 14; rightPadding: 14
                    onTextChanged: if (state.text !== text) state.text = text
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                                return
                            event.accepted = true
                            // A plain line break, not the editor's own separator character.
                            if (event.modifiers & Qt.ShiftModifier) {
                                field.remove(field.selectionStart, field.selectionEnd)
                                field.insert(field.cursorPosition, "\n")
                            }
                            else
                                state.send()
                        } else if (event.matches(StandardKey.Paste) && state.clipboardHasImage()) {
                            event.accepted = true
                            state.pasteImage()
                        }
                    }
                }
            }
            Item {
                width: 48; height: 48
                Layout.alignment: Qt.AlignBottom
                ComposerRoundButton {
                    objectName: "sendButton"
                    anchors.fill: parent
                    icon: "arrow_upward"
                    label: "Send"
                    busy: state.busy
                    enabled: !state.busy
                    opacity: state.showSend ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                    onTapped: { state.send(); field.forceActiveFocus() }
                }
                ComposerRoundButton {
                    objectName: "micButton"
                    anchors.fill: parent
                    icon: "mic"
                    label: "Hold to record a voice note"
                    opacity: state.showSend ? 0 : 1
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                    onTapped: state.microphoneTapped()
                    onHeld: state.startRecording()
                    onReleased: state.finishRecording(true)
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: state.recording
            color: T.card
            // Taps on the bar's empty parts stay off the hidden field.
            MouseArea { anchors.fill: parent }
            RecordingBar {
                objectName: "recordingBar"
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                elapsed: state.elapsedText
                onDiscard: state.finishRecording(false)
                onSend: state.finishRecording(true)
            }
        }
        }
    }

    AttachmentSheet {
        id: sheet
        kinds: state.attachmentKinds
        onChosen: kind => state.attach(kind)
    }
    PaymentLinkDialog {
        id: payment
        model: state
        onFinished: message => state.sendPayment(message)
    }
    FileDialog {
        id: picker
        property string kind: "document"
        title: kind === "gallery" ? "Choose a picture" : "Choose a document"
        fileMode: FileDialog.OpenFile
        onAccepted: state.filesChosen([selectedFile], kind)
    }
}
