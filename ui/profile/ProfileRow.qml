import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One row of a profile section: icon, title, one-line subtitle, and a chevron only when it acts.
ListRow {
    id: row
    property string icon
    property color iconColor: T.soft
    property string title
    property string subtitle
    property bool untrusted: false
    // Replaces the chevron (a switch, a remove button).
    property Component trailing: null
    width: parent ? parent.width : 0
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title

    RowLayout {
        anchors.fill: parent
        spacing: 14
        Icon { name: row.icon; size: 22; color: row.iconColor; Layout.alignment: Qt.AlignVCenter }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font: Type.sized(14.5, Font.Medium)
                color: T.ink
                elide: Text.ElideRight
                horizontalAlignment: Kit.alignFor(text)
            }
            Text {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                font: Type.font(Type.Label)
                color: T.soft
                maximumLineCount: 1
                elide: Text.ElideRight
                horizontalAlignment: Kit.alignFor(text)
            }
        }
        Loader {
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: row.trailing ? row.trailing : (row.tappable ? chevron : null)
        }
    }
    Component {
        id: chevron
        Icon { name: "chevron_right"; size: 20; color: T.soft }
    }
}
