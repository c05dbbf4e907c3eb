import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// A line of the money summary, or a divider between the parts and the totals.
Item {
    id: row
    property string label
    property string value
    property bool emphasised: false
    property bool divider: false
    // Replaces the colour of both texts when set.
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    implicitHeight: divider ? 1 : Math.max(labelText.implicitHeight, valueText.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: divider ? "" : label + " " + value

    Rectangle { visible: row.divider; anchors.fill: parent; color: T.hairline }
    Text {
        id: labelText
        visible: !row.divider
        anchors.left: parent.left
        anchors.right: valueText.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Type.sized(13.5, row.emphasised ? Font.Bold : Font.Normal)
        color: row.tinted ? row.tint : row.emphasised ? T.ink : T.soft
    }
    Text {
        id: valueText
        visible: !row.divider
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.value
        textFormat: Text.PlainText
        font: row.emphasised ? Type.sized(15, Font.Bold) : Type.sized(13.5, Font.Medium)
        color: row.tinted ? row.tint : T.ink
    }
}
