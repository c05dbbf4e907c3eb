import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// A video plays outside the app: a dark card that hands its address to the URL launcher.
Rectangle {
    id: video
    required property string url
    width: 240
    height: 150
    radius: 10
    color: "#111827"
    Accessible.role: Accessible.Button
    Accessible.name: "Play Video"
    Accessible.onPressAction: Kit.openExternal(video.url)
    Icon { x: (parent.width - width) / 2; y: 25; name: "play_circle_filled"; size: 60; color: "white" }
    RowLayout {
        x: 12; y: 116
        spacing: 6
        Icon { name: "videocam"; size: 18; color: "white" }
        Text { textFormat: Text.PlainText; color: "white"; font: Type.sized(13.5, Font.DemiBold); text: "Play Video" }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Kit.openExternal(video.url) }
}
