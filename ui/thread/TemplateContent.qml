import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// A template or interactive message: its header picture, carousel cards, text and buttons.
Rectangle {
    id: content
    property string body
    property var links: []
    property string header
    property var cards: []
    property var buttons: []
    signal pictureTapped(string url)
    objectName: "templateContent"
    width: 280
    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: T.alpha(T.accent, 0.06)
    border.width: 1
    border.color: T.alpha(T.accent, 0.45)

    ColumnLayout {
        id: column
        x: 10; y: 10
        width: parent.width - 20
        spacing: 8
        RowLayout {
            spacing: 6
            Icon { name: "dashboard"; size: 14; color: T.accent }
            Text { textFormat: Text.PlainText; color: T.accent; font: Type.spaced(11, Font.Bold, 0.6); text: "TEMPLATE MESSAGE" }
        }
        CachedNetworkImage {
            id: headerPicture
            objectName: "templateHeader"
            visible: content.header !== "" && status !== Image.Error
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 140 : 0
            url: content.header
            clip: true
            MouseArea { anchors.fill: parent; onClicked: content.pictureTapped(content.header) }
        }
        ListView {
            objectName: "templateCards"
            visible: content.cards.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 180 : 0
            orientation: ListView.Horizontal
            clip: true
            spacing: 8
            model: content.cards
            delegate: Rectangle {
                required property var modelData
                width: 180
                height: 180
                radius: 10
                color: T.card
                border.width: 1
                border.color: T.hairline
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.title
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4
                    CachedNetworkImage {
                        visible: modelData.image !== "" && status !== Image.Error
                        Layout.fillWidth: true
                        Layout.preferredHeight: visible ? 75 : 0
                        url: modelData.image
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 8; Layout.rightMargin: 8
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: T.ink
                        font: Type.sized(13.5, Font.Bold)
                        text: modelData.title
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 8; Layout.rightMargin: 8
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        color: T.soft
                        font: Type.sized(12.5, Font.Normal)
                        text: modelData.body
                    }
                    Item { Layout.fillHeight: true }
                }
            }
        }
        LinkableText {
            Layout.fillWidth: true
            visible: content.body !== ""
            plain: content.body
            links: content.links
            font: Type.sized(14, Font.Normal)
            lineHeight: 1.38
        }
        Flow {
            objectName: "templateButtons"
            visible: content.buttons.length > 0
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: content.buttons
                Button {
                    required property var modelData
                    flat: true
                    topInset: 0; bottomInset: 0
                    implicitHeight: 32
                    leftPadding: 12; rightPadding: 12
                    font: Type.sized(13, Font.DemiBold)
                    text: modelData.text
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.text
                    background: Rectangle { radius: 8; color: "transparent"; border.width: 1; border.color: T.alpha(T.accent, 0.6) }
                    contentItem: Text { textFormat: Text.PlainText; text: parent.text; font: parent.font; color: T.accent; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    onClicked: if (modelData.url !== "") Kit.openExternal(modelData.url)
                }
            }
        }
    }
}
