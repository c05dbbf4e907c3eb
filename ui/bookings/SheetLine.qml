import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// An icon beside a label over a value.
RowLayout {
    id: line
    property string icon
    property string label
    property string value
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    Icon { Layout.alignment: Qt.AlignTop; Layout.topMargin: 2; name: line.icon; size: 17; color: T.soft }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text { Layout.fillWidth: true; text: line.label; textFormat: Text.PlainText; font: Type.font(Type.Label); color: T.soft }
        Text { Layout.fillWidth: true; text: line.value; textFormat: Text.PlainText; wrapMode: Text.Wrap; font: Type.sized(14, Font.Normal); color: T.ink }
    }
}
