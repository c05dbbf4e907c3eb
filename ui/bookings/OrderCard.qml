import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// One booking in the list: who, which tour, when and how many, the amount, and the next step.
FCard {
    id: card
    required property string orderId
    required property string orderNumber
    required property string customerName
    required property string tourName
    required property string statusLabel
    required property string statusColour
    required property string tripLine
    required property string amount
    required property string actionLabel
    required property bool busy
    signal open()
    signal act()

    objectName: "order-" + orderId
    implicitHeight: body.implicitHeight + 2 * padding
    tapAction: () => card.open()
    Accessible.name: customerName + ", " + tourName + ", " + statusLabel + ", " + amount

    ColumnLayout {
        id: body
        width: parent.width
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: card.customerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Type.sized(15.5, Font.Bold)
                color: T.ink
            }
            FBadge {
                objectName: "statusBadge"
                label: card.statusLabel
                tint: card.statusColour !== "" ? card.statusColour : T.soft
            }
        }
        Text {
            Layout.fillWidth: true
            text: card.tourName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Type.sized(13.5, Font.Normal)
            color: T.ink
        }
        Text {
            Layout.fillWidth: true
            text: card.tripLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Type.sized(12, Font.Normal)
            color: T.soft
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 10
            Text {
                text: card.amount
                textFormat: Text.PlainText
                font: Type.sized(14, Font.Bold)
                color: T.ink
            }
            Text {
                Layout.fillWidth: true
                text: card.orderNumber
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Type.sized(11, Font.Normal)
                color: T.soft
            }
            // "Confirm" is tonal and 34 high, "Complete" outlined and 38 high. While its change is
            // on its way the button is off, and a press on it does not fall through to the card.
            Item {
                visible: card.actionLabel !== ""
                implicitWidth: actionButton.implicitWidth
                implicitHeight: actionButton.implicitHeight
                MouseArea { anchors.fill: parent }
                Button {
                    id: actionButton
                    objectName: "orderAction"
                    readonly property bool tonal: card.actionLabel === "Confirm"
                    anchors.fill: parent
                    enabled: !card.busy
                    text: card.actionLabel
                    topInset: 0; bottomInset: 0
                    implicitHeight: tonal ? 34 : 38
                    leftPadding: 16; rightPadding: 16
                    font: Type.sized(13.5, Font.DemiBold)
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: card.act()
                    contentItem: Text {
                        text: actionButton.text
                        font: actionButton.font
                        color: actionButton.tonal ? T.accent : T.ink
                        opacity: actionButton.enabled ? 1 : 0.5
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: actionButton.tonal ? T.alpha(T.accent, actionButton.down ? 0.22 : 0.13) : (actionButton.down ? T.raised : "transparent")
                        border.width: actionButton.tonal ? 0 : 1
                        border.color: T.hairline
                    }
                }
            }
        }
    }
}
