import QtQuick
import Tolvan.Ui

// A section whose screen is not built yet says so plainly.
Rectangle {
    property string section
    objectName: "section-" + section
    color: T.page
    EmptyState {
        anchors.centerIn: parent
        width: parent.width - 48
        icon: "construction"
        title: parent.section
        message: "This section is not available in this build yet."
    }
}
