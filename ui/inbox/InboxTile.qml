import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One conversation row of the inbox.
Panel {
    id: tile
    required property string conversationId
    required property string name
    required property string phone
    required property bool showPhone
    required property int unreadCount
    required property string unreadText
    required property bool botActive
    required property string preview
    required property string stamp
    property bool selected: false
    // The conversation open beside the list; marked so it is told apart from unread tiles.
    property bool current: false
    readonly property bool unread: unreadCount > 0

    margin: 0
    padding: 12
    highlighted: selected || unread
    Accessible.name: name + (unread ? ", " + unreadCount + " unread" : "")

    Rectangle {
        objectName: "selectionMark"
        visible: tile.current
        // Beside the avatar, by fixed measures: a position taken from the tile's height would feed
        // back into that height.
        x: -tile.padding + 3
        y: 9
        width: 4
        height: 28
        radius: 2
        color: T.accent
    }

    RowLayout {
        width: tile.width - 2 * tile.padding
        spacing: 12
        Avatar {
            name: tile.name
            size: 46
            Layout.alignment: Qt.AlignTop
            overlay: Component {
                Rectangle {
                    width: 17; height: 17; radius: 8.5
                    color: "#25D366"
                    border.width: 2
                    border.color: T.card
                    Icon { anchors.centerIn: parent; name: "call"; size: 10; color: "white" }
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                // Name, then the number in the space that is left; the name is cut last.
                Item {
                    id: nameSlot
                    readonly property bool rtl: Kit.isRtl(tile.name)
                    Layout.fillWidth: true
                    implicitHeight: nameText.implicitHeight
                    Text {
                        id: nameText
                        objectName: "tileName"
                        width: Math.min(implicitWidth, parent.width)
                        x: nameSlot.rtl ? parent.width - width : 0
                        // One line height for every script, so Arabic tiles are not taller.
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 20
                        horizontalAlignment: nameSlot.rtl ? Text.AlignRight : Text.AlignLeft
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: T.ink
                        font: Type.sized(15.5, Font.Bold)
                        text: tile.name
                    }
                    Text {
                        objectName: "tilePhone"
                        readonly property real room: parent.width - nameText.width - 8
                        visible: tile.showPhone && room > 24
                        x: nameSlot.rtl ? 0 : nameText.width + 8
                        width: room
                        height: nameText.height
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: nameSlot.rtl ? Text.AlignRight : Text.AlignLeft
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: T.soft
                        font: Type.sized(12.5, Font.Normal)
                        text: tile.phone
                    }
                }
                Text {
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    color: tile.unread ? T.accent : T.soft
                    font: Type.sized(12, tile.unread ? Font.Bold : Font.Normal)
                    text: tile.stamp
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "preview"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20
                    // Alignment alone puts right-to-left text at the right; mirroring as well would undo it.
                    horizontalAlignment: Kit.alignFor(text)
                    color: tile.unread ? T.ink : T.soft
                    font: Type.sized(13.5, tile.unread ? Font.Medium : Font.Normal)
                    text: tile.preview
                }
                Rectangle {
                    objectName: "unreadPill"
                    visible: tile.unread
                    implicitWidth: Math.max(22, pillText.implicitWidth + 12)
                    implicitHeight: 20
                    radius: 10
                    color: T.accent
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        color: T.onAccent
                        font: Type.sized(11.5, Font.Bold)
                        text: tile.unreadText
                    }
                }
            }
            StatusBadge {
                visible: !tile.botActive
                label: "Needs reply"
                tone: Tone.Brand
                // On a highlighted tile the chip's fill is the tile's own, so it keeps an outline.
                outlined: tile.highlighted
            }
        }
    }
}
