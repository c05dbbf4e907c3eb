import QtQuick
import Tolvan.Ui

// The F screens' title row: title, subtitle and an optional trailing button.
Item {
    id: fheader
    property string title
    property string subtitle
    property Component trailing: null
    implicitHeight: Math.max(texts.implicitHeight, trail.height)
    implicitWidth: 320

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: trail.left
        anchors.rightMargin: 12
        spacing: 2
        Text {
            width: parent.width
            text: fheader.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Type.sized(26, Font.ExtraBold)
            color: T.ink
            Accessible.role: Accessible.Heading
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: fheader.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Type.sized(14, Font.Normal)
            color: T.soft
        }
    }
    Loader {
        id: trail
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: fheader.trailing
    }
}
