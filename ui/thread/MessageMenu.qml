import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The sheet of one message: translate or hide the translation, copy the text, and when and by
// whom it was sent. The translation state is the one the sheet opened with.
Popup {
    id: menu
    objectName: "messageMenu"
    property int row: -1
    property string messageId
    property string text
    property bool canTranslate: false
    property bool translated: false
    property string when
    property string who
    signal translateChosen(string messageId)
    signal copyChosen(int row)

    parent: Overlay.overlay
    modal: true
    padding: 0
    width: parent ? Math.min(parent.width, 420) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: T.card; radius: 18 }

    function show(r, m) {
        row = r
        messageId = m.messageId
        text = m.text
        canTranslate = m.canTranslate
        translated = m.translation !== ""
        when = m.menuWhen
        who = m.menuWho
        open()
    }

    component SheetRow: ItemDelegate {
        id: sheetRow
        property string glyph
        property string title
        property string detail
        Layout.fillWidth: true
        implicitHeight: detail === "" ? 52 : 62
        Accessible.role: Accessible.Button
        Accessible.name: title
        contentItem: RowLayout {
            spacing: 14
            Icon { name: sheetRow.glyph; size: 22; color: T.soft }
            ColumnLayout {
                spacing: 2
                Text { textFormat: Text.PlainText; color: T.ink; font: Type.sized(15, Font.Medium); text: sheetRow.title }
                Text { visible: sheetRow.detail !== ""; textFormat: Text.PlainText; color: T.soft; font: Type.sized(12.5, Font.Normal); text: sheetRow.detail }
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: "Message"
        Rectangle { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 10; Layout.bottomMargin: 6; width: 40; height: 4; radius: 2; color: T.hairline }
        SheetRow {
            objectName: "menuTranslate"
            visible: menu.text.trim().length > 1
            glyph: "translate"
            title: menu.translated ? "Hide translation" : "Translate"
            detail: menu.translated ? "" : "Into English"
            onClicked: { menu.close(); menu.translateChosen(menu.messageId) }
        }
        SheetRow {
            objectName: "menuCopy"
            visible: menu.text !== ""
            glyph: "content_copy"
            title: "Copy text"
            onClicked: { menu.close(); menu.copyChosen(menu.row) }
        }
        RowLayout {
            objectName: "menuInfo"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: menu.when + ", " + menu.who
            Icon { name: "info_outline"; size: 22; color: T.soft }
            ColumnLayout {
                spacing: 2
                Text { textFormat: Text.PlainText; color: T.ink; font: Type.sized(14, Font.Medium); text: menu.when }
                Text { textFormat: Text.PlainText; color: T.soft; font: Type.sized(12.5, Font.Normal); text: menu.who }
            }
        }
    }
}
