import QtQuick
import Tolvan.Ui

// An outlined button with the provider's mark before its label; without an action it is disabled.
OutlinedButton {
    id: provider
    property Component markComponent: null
    property var pressAction: null
    enabled: typeof pressAction === "function"
    implicitHeight: 50
    onClicked: if (typeof pressAction === "function") pressAction()
    contentItem: Item {
        implicitHeight: 24
        Row {
            anchors.centerIn: parent
            spacing: 10
            Loader { anchors.verticalCenter: parent.verticalCenter; sourceComponent: provider.markComponent }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: provider.text
                font: provider.font
                color: T.ink
            }
        }
    }
}
