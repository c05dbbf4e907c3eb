import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// An audio message: play/pause, a seek bar, both clocks and the speed chip.
Rectangle {
    id: bubble
    objectName: "audioPlayer"
    property url source
    readonly property alias player: player
    width: 240
    implicitHeight: row.implicitHeight + 16
    radius: 14
    color: T.alpha(T.accent, 0.08)

    AudioPlayerModel { id: player; source: bubble.source }

    RowLayout {
        id: row
        anchors { fill: parent; margins: 8 }
        spacing: 6
        IconAction {
            objectName: "audioPlay"
            icon: player.playing ? "pause" : "play_arrow"
            label: player.playing ? "Pause" : "Play"
            tint: T.accent
            tapAction: () => player.togglePlay()
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Slider {
                id: seekBar
                objectName: "audioSeek"
                Layout.fillWidth: true
                from: 0
                to: player.sliderTo
                value: Math.min(Math.max(player.position, 0), player.sliderTo)
                Accessible.name: "Seek"
                onMoved: player.seek(Math.round(value))
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text { objectName: "audioPosition"; text: player.positionText; color: T.soft; font: Type.font(Type.Label); textFormat: Text.PlainText }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "audioRate"
                    width: rateText.implicitWidth + 12; height: 20; radius: 10
                    color: T.alpha(T.accent, player.rate > 1 ? 0.22 : 0.08)
                    border.color: player.rate > 1 ? T.accent : T.alpha(T.accent, 0.25)
                    Accessible.role: Accessible.Button
                    Accessible.name: "Playback speed " + player.rateText
                    Accessible.onPressAction: player.togglePlaybackRate()
                    Text { id: rateText; anchors.centerIn: parent; text: player.rateText; color: T.ink; font: Type.sized(11, Font.DemiBold); textFormat: Text.PlainText }
                    MouseArea { anchors.fill: parent; onClicked: player.togglePlaybackRate() }
                }
                Text { objectName: "audioDuration"; text: player.durationText; color: T.soft; font: Type.font(Type.Label); textFormat: Text.PlainText }
            }
        }
    }
}
