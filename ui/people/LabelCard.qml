import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One label with how many contacts and conversations carry it.
FCard {
    id: card
    required property string name
    required property string usage
    padding: 14
    implicitHeight: row.implicitHeight + 28
    Accessible.name: name + ", " + usage

    RowLayout {
        id: row
        width: parent.width
        spacing: 12
        Rectangle {
            width: 42; height: 42; radius: 12
            color: T.alpha(T.accent, 0.12)
            Icon { anchors.centerIn: parent; name: "label"; size: 20; color: T.accent }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; color: T.ink; font: Type.sized(14.5, Font.Bold); text: card.name }
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; color: T.soft; font: Type.sized(12, Font.Normal); text: card.usage }
        }
        Icon { name: "chevron_right"; color: T.soft }
    }
}
