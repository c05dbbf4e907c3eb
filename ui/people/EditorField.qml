import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// A labelled text field of the subscriber editor, with an optional hint line under it.
ColumnLayout {
    id: field
    property string label
    property string hint
    property alias text: input.text
    property int inputHints: Qt.ImhNone
    signal edited(string value)
    Layout.fillWidth: true
    spacing: 4

    Text { textFormat: Text.PlainText; text: field.label; color: T.soft; font: Type.sized(12.5, Font.Medium) }
    TextField {
        id: input
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        enabled: field.enabled
        color: T.ink
        font: Type.sized(15, Font.Normal)
        inputMethodHints: field.inputHints
        horizontalAlignment: Kit.alignFor(text)
        onTextEdited: field.edited(text)
        Accessible.role: Accessible.EditableText
        Accessible.name: field.label
        background: Rectangle {
            implicitHeight: 44
            radius: 10
            color: input.enabled ? T.field : T.alpha(T.field, 0.5)
            border.width: input.activeFocus ? 1.6 : 1
            border.color: input.activeFocus ? T.accent : T.hairline
        }
    }
    Text { visible: field.hint !== ""; textFormat: Text.PlainText; text: field.hint; color: T.soft; font: Type.sized(12, Font.Normal) }
}
