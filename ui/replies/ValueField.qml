import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// One labelled value of a template; its text stays in the field until the sheet closes.
Column {
    id: field
    property string label
    property alias text: input.text
    property alias input: input
    signal edited(string text)
    signal focused()
    spacing: 4

    Text {
        textFormat: Text.PlainText
        color: T.soft
        font: Type.sized(12.5, Font.DemiBold)
        text: field.label
    }
    TextField {
        id: input
        objectName: "valueInput"
        width: field.width
        font: Type.sized(15, Font.Normal)
        color: T.ink
        placeholderText: field.label
        placeholderTextColor: T.alpha(T.soft, 0.7)
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        horizontalAlignment: Kit.alignFor(text)
        Accessible.role: Accessible.EditableText
        Accessible.name: field.label
        onTextEdited: field.edited(text)
        onActiveFocusChanged: if (activeFocus) field.focused()
        background: Rectangle {
            implicitHeight: 44
            radius: 10
            color: T.field
            border.width: input.activeFocus ? 1.6 : 1
            border.color: input.activeFocus ? T.accent : T.hairline
        }
    }
}
