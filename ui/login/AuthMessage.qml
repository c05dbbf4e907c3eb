import QtQuick
import Tolvan.Ui

// One line of icon and text in one colour.
Row {
    id: message
    property string icon
    property string text
    property color tint: T.accent
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Icon { name: message.icon; size: 18; color: message.tint }
    Text {
        objectName: message.objectName + "Text"
        width: message.width > 0 ? message.width - 26 : implicitWidth
        text: message.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Type.sized(13.5, Font.Medium)
        color: message.tint
        horizontalAlignment: Kit.alignFor(text)
    }
}
