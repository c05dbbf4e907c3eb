import QtQuick
import Tolvan.Ui

// A small chip coloured by a tone.
Rectangle {
    property string label
    property int tone: Tone.Neutral
    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 6
    radius: 6
    color: T.toneFill(tone)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: text
        anchors.centerIn: parent
        text: parent.label
        textFormat: Text.PlainText
        font: Type.sized(11.5, Font.Bold)
        color: T.toneText(parent.tone)
    }
}
