import QtQuick
import Tolvan.Ui

// Stands in for the customer details panel until it is built.
Rectangle {
    id: details
    property bool closable: false
    signal close()
    color: T.card
    Rectangle { width: 1; height: parent.height; color: T.hairline }
    IconAction { visible: details.closable; objectName: "detailsClose"; anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 8; icon: "close"; label: "Close"; tapAction: () => details.close() }
    EmptyState {
        anchors.centerIn: parent
        width: parent.width - 32
        icon: "person"
        title: "Customer details"
        message: "Not available in this build yet."
    }
}
