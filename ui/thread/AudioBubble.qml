import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// A voice note or other sound. Until the app has its own player the sound opens in the desktop's
// player through the URL launcher.
Rectangle {
    id: audio
    objectName: "audioBubble"
    required property string url
    implicitWidth: 220
    implicitHeight: 48
    radius: 12
    color: T.alpha(T.soft, 0.10)
    Accessible.role: Accessible.Button
    Accessible.name: "Play voice note"
    Accessible.onPressAction: Kit.openExternal(audio.url)
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 12
        spacing: 8
        Rectangle {
            width: 36; height: 36; radius: 18
            color: T.accent
            Icon { anchors.centerIn: parent; name: "play_arrow"; size: 22; color: T.onAccent }
        }
        Repeater {
            model: 14
            Rectangle {
                required property int index
                Layout.alignment: Qt.AlignVCenter
                width: 3; radius: 1.5
                height: 6 + (index * 7 % 5) * 4
                color: T.alpha(T.soft, 0.6)
            }
        }
        Item { Layout.fillWidth: true }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Kit.openExternal(audio.url) }
}
