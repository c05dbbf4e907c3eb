import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One contact: initial, name, number and e-mail, up to three labels, and whether WhatsApp may reach them.
FCard {
    id: card
    required property string contactId
    required property string name
    required property string initial
    required property string detail
    required property var tags
    required property bool optedIn
    padding: 14
    implicitHeight: content.implicitHeight + 28
    Accessible.name: (name !== "" ? name : detail) + ", " + (optedIn ? "WhatsApp" : "No WhatsApp")

    RowLayout {
        id: content
        width: parent.width
        spacing: 12
        FAvatar { objectName: "contactAvatar"; text: card.initial; size: 42 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; color: T.ink; font: Type.sized(14.5, Font.Bold); text: card.name }
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; color: T.soft; font: Type.sized(12, Font.Normal); text: card.detail }
            Row {
                visible: card.tags.length > 0
                spacing: 4
                Repeater { model: card.tags; FBadge { required property string modelData; label: modelData; tint: "#2563EB" } }
            }
        }
        FBadge {
            label: card.optedIn ? "WhatsApp" : "No WhatsApp"
            icon: card.optedIn ? "check" : "block"
            tint: card.optedIn ? "#059669" : T.hairline
        }
    }
}
