import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The "Calls" section: whether the workspace can take WhatsApp calls, and the recent calls with
// the caller's number to copy. Pull down, F5 or the refresh button load it again.
Item {
    id: callsScreen
    objectName: "callsScreen"

    CallsPage {
        id: page
        objectName: "callsPage"
    }
    Component.onCompleted: page.load()

    Shortcut {
        sequence: "F5"
        onActivated: page.load()
    }

    readonly property real contentWidth: Math.min(width - 32, 760)

    Column {
        objectName: "callSkeletons"
        visible: page.loading
        x: (parent.width - callsScreen.contentWidth) / 2
        y: 16
        width: callsScreen.contentWidth
        Repeater {
            model: 5
            FSkeleton { width: parent.width; blockHeight: 72 }
        }
    }

    ColumnLayout {
        visible: !page.loading
        x: (parent.width - callsScreen.contentWidth) / 2
        width: callsScreen.contentWidth
        height: parent.height
        spacing: 14

        FHeader {
            Layout.fillWidth: true
            Layout.topMargin: 16
            title: "Calls"
            subtitle: "Incoming WhatsApp calls"
            trailing: Component {
                IconAction {
                    objectName: "refreshCalls"
                    icon: "refresh"
                    label: "Refresh"
                    tapAction: () => page.load()
                }
            }
        }

        Rectangle {
            objectName: "callingCard"
            Layout.fillWidth: true
            implicitHeight: cardRow.implicitHeight + 28
            radius: 16
            color: page.callingOn ? T.alpha(T.accent, 0.08) : T.alpha(T.raised, 0.7)
            Accessible.role: Accessible.StaticText
            Accessible.name: page.cardTitle + ". " + page.cardText
            RowLayout {
                id: cardRow
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    width: 42; height: 42; radius: 12
                    color: page.callingOn ? T.alpha(T.accent, 0.14) : T.alpha(T.soft, 0.12)
                    Icon {
                        anchors.centerIn: parent
                        name: page.callingOn ? "phone_in_talk" : "phone_disabled"
                        size: 22
                        color: page.callingOn ? T.accent : T.soft
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "callingTitle"
                        width: parent.width
                        text: page.cardTitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: T.ink
                        font: Type.sized(15, Font.Bold)
                    }
                    Text {
                        objectName: "callingText"
                        width: parent.width
                        text: page.cardText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: T.soft
                        font: Type.sized(13, Font.Normal)
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "callsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            model: page.calls
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY - originY < -72) page.load()

            header: Item {
                width: list.width
                height: page.count === 0 ? empty.height + 60 : 0
                FEmpty {
                    id: empty
                    objectName: "callsEmpty"
                    visible: page.count === 0
                    y: 60
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "phone_missed"
                    title: "No calls yet"
                    message: "Incoming WhatsApp calls will be listed here as they happen."
                }
            }
            footer: Item { width: 1; height: 16 }

            delegate: FCard {
                id: row
                required property int index
                required property string customerName
                required property string customerPhone
                required property string line
                required property bool inbound
                readonly property color direction: inbound ? "#059669" : "#2563EB"
                objectName: "callRow-" + index
                width: list.width
                padding: 14
                Accessible.name: customerName + ", " + line

                RowLayout {
                    width: row.width - 2 * row.padding
                    spacing: 12
                    Rectangle {
                        width: 42; height: 42; radius: 12
                        color: Qt.rgba(row.direction.r, row.direction.g, row.direction.b, 0.12)
                        Icon {
                            objectName: "directionIcon"
                            anchors.centerIn: parent
                            name: row.inbound ? "call_received" : "call_made"
                            size: 22
                            color: row.direction
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            width: parent.width
                            text: row.customerName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: T.ink
                            font: Type.sized(14.5, Font.Bold)
                        }
                        Text {
                            width: parent.width
                            text: row.line
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: T.soft
                            font: Type.sized(13, Font.Normal)
                        }
                    }
                    IconAction {
                        objectName: "copyNumber-" + row.index
                        icon: "content_copy"
                        label: "Copy number"
                        tapAction: () => page.copyNumber(row.index)
                    }
                }
            }
        }
    }
}
