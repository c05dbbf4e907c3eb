import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tolvan.Ui

// The template composer: every value, the header media and the card images, the finished text as
// the customer will get it, and the send. A refused send keeps the sheet and everything in it.
ReplySheet {
    id: sheet
    objectName: "templateComposer"
    property var composer: null
    // Dismissed without sending.
    signal dismissed()

    onComposerChanged: composer ? open() : close()
    onClosed: if (composer) dismissed()

    function pickMedia(slot) {
        if (!composer || composer.uploading)
            return
        const kind = composer.pickerFor(slot)
        picker.slot = slot
        picker.nameFilters = kind === TemplateComposer.DocumentPicker ? ["Any file (*)"]
                           : kind === TemplateComposer.VideoPicker ? ["Videos (*.mp4 *.3gp *.mov *.m4v)", "Any file (*)"]
                           : ["Pictures (*.jpg *.jpeg *.png *.webp *.gif)"]
        composer.beginPick()
        picker.open()
    }

    FileDialog {
        id: picker
        objectName: "mediaPicker"
        property int slot: -1
        title: "Choose a file"
        // A popup is no item: the dialog needs the window named, or it has nowhere to open.
        parentWindow: sheet.parent ? sheet.parent.Window.window : null
        fileMode: FileDialog.OpenFile
        onAccepted: if (sheet.composer) sheet.composer.attachFile(slot, selectedFile)
        onRejected: if (sheet.composer) sheet.composer.cancelPick()
    }

    // A field that takes the keyboard focus scrolls into view.
    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 12)
        else if (top + item.height > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, top + item.height - flick.height + 12)
    }

    Flickable {
        id: flick
        objectName: "composerFlick"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 20
            y: 4
            width: flick.width - 40
            spacing: 12
            visible: sheet.composer !== null

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    TypeText { objectName: "templateName"; Layout.fillWidth: true; style: Type.Section; text: sheet.composer ? sheet.composer.name : "" }
                    IconAction { objectName: "closeComposer"; icon: "close"; label: "Close"; tapAction: () => sheet.close() }
                }
                TypeText { Layout.fillWidth: true; style: Type.Secondary; text: sheet.composer ? sheet.composer.subtitle : "" }
            }

            TypeText {
                Layout.fillWidth: true
                visible: sheet.composer && sheet.composer.needsHeaderMedia
                style: Type.Label
                text: sheet.composer ? "Header " + sheet.composer.headerMediaType : ""
            }
            MediaSlot {
                objectName: "headerSlot"
                Layout.fillWidth: true
                visible: sheet.composer && sheet.composer.needsHeaderMedia
                url: sheet.composer ? sheet.composer.headerMediaShown : ""
                label: sheet.composer ? "Choose a " + sheet.composer.headerMediaType : ""
                document: sheet.composer ? sheet.composer.headerMediaType !== "image" : false
                busy: sheet.composer ? sheet.composer.uploading : false
                tapAction: sheet.composer && !sheet.composer.uploading ? () => sheet.pickMedia(-1) : null
            }

            Repeater {
                model: sheet.composer ? sheet.composer.valueLabels : []
                ValueField {
                    required property string modelData
                    required property int index
                    objectName: "value" + (index + 1)
                    Layout.fillWidth: true
                    label: modelData
                    onEdited: text => sheet.composer.setValue(index, text)
                    onFocused: sheet.reveal(this)
                }
            }

            TypeText {
                Layout.fillWidth: true
                visible: sheet.composer && sheet.composer.carousel
                style: Type.Label
                text: "Cards"
            }
            Repeater {
                model: sheet.composer ? sheet.composer.cards : null
                Panel {
                    id: card
                    required property int index
                    required property int number
                    required property string shownImage
                    required property string filled
                    required property var valueLabels
                    objectName: "card" + number
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            color: T.soft
                            font: Type.sized(12, Font.Bold)
                            text: "Card " + card.number
                        }
                        MediaSlot {
                            objectName: "cardSlot"
                            Layout.fillWidth: true
                            url: card.shownImage
                            label: "Choose an image"
                            busy: sheet.composer ? sheet.composer.uploading : false
                            tapAction: sheet.composer && !sheet.composer.uploading ? () => sheet.pickMedia(card.index) : null
                        }
                        Text {
                            objectName: "cardFilled"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: T.ink
                            font: Type.font(Type.Body)
                            horizontalAlignment: Kit.alignFor(text)
                            text: card.filled
                        }
                        Repeater {
                            model: card.valueLabels
                            ValueField {
                                required property string modelData
                                required property int index
                                objectName: "cardValue"
                                Layout.fillWidth: true
                                label: modelData
                                onEdited: text => sheet.composer.setCardValue(card.index, index, text)
                                onFocused: sheet.reveal(this)
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "composerError"
                Layout.fillWidth: true
                visible: text !== ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: T.error
                font: Type.sized(13.5, Font.Medium)
                text: sheet.composer ? sheet.composer.errorText : ""
            }

            TypeText { Layout.fillWidth: true; Layout.topMargin: 4; style: Type.Label; text: "What they will receive" }
            Rectangle {
                objectName: "preview"
                Layout.fillWidth: true
                implicitHeight: previewColumn.implicitHeight + 24
                radius: 14
                color: T.alpha(T.accent, T.dark ? 0.12 : 0.06)
                border.width: 1
                border.color: T.alpha(T.accent, 0.25)
                ColumnLayout {
                    id: previewColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    CachedNetworkImage {
                        id: previewPicture
                        objectName: "previewImage"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 130
                        // Nothing shows when the picture cannot be loaded.
                        visible: url.toString() !== "" && status !== Image.Error
                        url: sheet.composer ? sheet.composer.previewImage : ""
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: text !== ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: T.ink
                        font: Type.sized(15, Font.Bold)
                        horizontalAlignment: Kit.alignFor(text)
                        text: sheet.composer ? sheet.composer.headerContent : ""
                    }
                    Text {
                        objectName: "previewBody"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: T.ink
                        font: Type.font(Type.Body)
                        horizontalAlignment: Kit.alignFor(text)
                        text: sheet.composer ? sheet.composer.previewBody : ""
                    }
                    TypeText {
                        Layout.fillWidth: true
                        visible: text !== ""
                        style: Type.Label
                        text: sheet.composer ? sheet.composer.footerContent : ""
                    }
                }
            }

            FilledButton {
                id: sendButton
                objectName: "sendTemplateButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                enabled: sheet.composer ? sheet.composer.canSend : false
                onActiveFocusChanged: if (activeFocus) sheet.reveal(sendButton)
                text: sheet.composer && sheet.composer.sending ? "Sending" : "Send template"
                onClicked: sheet.composer.send()
                contentItem: Item {
                    implicitWidth: sendRow.implicitWidth
                    implicitHeight: sendRow.implicitHeight
                    Row {
                        id: sendRow
                        anchors.centerIn: parent
                        spacing: 8
                        Spinner { visible: sheet.composer && sheet.composer.sending; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                        Icon { visible: !(sheet.composer && sheet.composer.sending); name: "send"; size: 18; color: T.onAccent; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: sendButton.text; font: sendButton.font; color: T.onAccent; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            TypeText {
                objectName: "composerHint"
                Layout.fillWidth: true
                visible: text !== ""
                style: Type.Secondary
                text: sheet.composer ? sheet.composer.hint : ""
            }
        }
    }
}
