import QtQuick
import Tolvan.Ui

// A figure of the customer record: the value in bold, its label under it.
Column {
    property string value
    property string label
    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: value + " " + label
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        text: parent.value
        color: T.ink
        font: Type.sized(15, Font.Bold)
    }
    TypeText { width: parent.width; horizontalAlignment: Text.AlignHCenter; style: Type.Label; text: parent.label }
}
