import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// Takes the input row's place while a voice note records.
RowLayout {
    id: bar
    property string elapsed: "00:00"
    signal discard()
    signal send()
    spacing: 10

    IconAction { objectName: "recordingDiscard"; icon: "delete"; label: "Discard"; tint: T.error; tapAction: () => bar.discard() }
    Rectangle { width: 10; height: 10; radius: 5; color: "#DC2626"; Accessible.ignored: true }
    Text {
        objectName: "recordingClock"
        text: bar.elapsed
        color: T.ink
        // Figures of equal width, so the clock does not jitter as it counts.
        font.family: "monospace"
        font.pixelSize: 16
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
    Text {
        Layout.fillWidth: true
        text: "Release to send"
        color: T.soft
        font: Type.font(Type.Label)
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
    ComposerRoundButton { objectName: "recordingSend"; icon: "arrow_upward"; label: "Send"; onTapped: bar.send() }
}
