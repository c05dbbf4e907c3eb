import QtQuick
import Tolvan.Ui

// The trust note under the form.
Row {
    spacing: 10
    Rectangle {
        width: 34; height: 34; radius: 10
        anchors.verticalCenter: parent.verticalCenter
        color: T.alpha("#047857", 0.10)
        Icon { anchors.centerIn: parent; name: "verified_user"; size: 18; color: "#10B981" }
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text { text: "Your data is secure with TolVan"; font: Type.sized(13, Font.DemiBold); color: T.ink }
        Text { text: "We never share your information"; font: Type.sized(12, Font.Normal); color: T.soft }
    }
}
