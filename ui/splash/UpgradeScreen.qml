import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tolvan.Ui

// The forced-update screen: no way on but the store link.
Rectangle {
    id: upgrade
    objectName: "upgrade"
    property string message
    property string storeUrl
    color: T.page

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 0

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "system_update"
            size: 56
            color: T.accent
        }
        Item { width: 1; height: 20 }
        Text {
            objectName: "upgradeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Time to update"
            wrapMode: Text.Wrap
            font: Type.sized(24, Font.Bold)
            color: T.ink
            Accessible.role: Accessible.Heading
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "upgradeMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: upgrade.message !== "" ? upgrade.message
                                         : "This version of TolVan is too old to work with the server. Install the latest one to carry on."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Type.sized(14.5, Font.Normal)
            lineHeight: 1.45
            lineHeightMode: Text.ProportionalHeight
            color: T.soft
        }
        Item { width: 1; height: 28; visible: updateButton.visible }
        FilledButton {
            id: updateButton
            objectName: "updateNow"
            width: parent.width
            height: 50
            visible: upgrade.storeUrl !== ""
            text: "Update now"
            onClicked: Kit.openExternal(upgrade.storeUrl)
        }
    }
}
