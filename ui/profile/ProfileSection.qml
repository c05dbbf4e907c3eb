import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// A titled group of rows in one panel, with an optional footnote under it.
ColumnLayout {
    id: section
    property string title
    property string footnote
    default property alias rows: body.data
    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Text {
        Layout.leftMargin: 4
        text: section.title.toUpperCase()
        font: Type.spaced(11.5, Font.Bold, 0.8)
        color: T.soft
    }
    Panel {
        Layout.fillWidth: true
        padding: 0
        Column {
            id: body
            width: parent.width
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        visible: section.footnote !== ""
        text: section.footnote
        wrapMode: Text.WordWrap
        font: Type.font(Type.Label)
        color: T.soft
    }
}
