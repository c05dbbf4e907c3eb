import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// A small heading above a panel of the details sheet.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 6
    textFormat: Text.PlainText
    font: Type.font(Type.Label)
    color: T.soft
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
