import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// "Attach": one row per kind; a row closes the sheet with its kind. On a wide window it stands
// as a narrow card at the bottom centre rather than across the whole width.
Popup {
    id: sheet
    objectName: "attachmentSheet"
    property var kinds: []
    signal chosen(string kind)

    parent: Overlay.overlay
    modal: true
    padding: 0
    width: parent ? Math.min(parent.width, 440) : 0
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: T.card; radius: 22 }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 10; width: 40; height: 4; radius: 2; color: T.hairline }
        Text {
            Layout.leftMargin: 20; Layout.topMargin: 12; Layout.bottomMargin: 8
            text: "Attach"
            color: T.ink
            font: Type.sized(18, Font.Bold)
            textFormat: Text.PlainText
        }
        Repeater {
            model: sheet.kinds
            delegate: ListRow {
                id: row
                required property var modelData
                objectName: "attach_" + modelData.kind
                Layout.fillWidth: true
                Accessible.name: modelData.label
                tapAction: () => { sheet.close(); sheet.chosen(row.modelData.kind) }
                RowLayout {
                    width: parent.width
                    spacing: 14
                    Rectangle {
                        width: 44; height: 44; radius: 14
                        color: T.alpha(T.accent, 0.12)
                        Icon { anchors.centerIn: parent; name: row.modelData.icon; size: 22; color: T.accent }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: row.modelData.label; color: T.ink; font: Type.sized(15, Font.DemiBold); textFormat: Text.PlainText }
                        Text { Layout.fillWidth: true; text: row.modelData.hint; color: T.soft; font: Type.font(Type.Label); elide: Text.ElideRight; textFormat: Text.PlainText }
                    }
                }
            }
        }
        Item { Layout.preferredHeight: 16 }
    }
}
