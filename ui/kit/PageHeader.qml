import QtQuick
import Tolvan.Ui

// The screen title with a subtitle under it.
Column {
    property string title
    property string subtitle
    spacing: 4
    TypeText { width: parent.width; style: Type.PageTitle; text: parent.title; Accessible.role: Accessible.Heading }
    TypeText { width: parent.width; style: Type.Secondary; text: parent.subtitle; visible: text !== "" }
}
