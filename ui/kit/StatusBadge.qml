import QtQuick
import Tolvan.Ui

// A small chip coloured by a tone.
Rectangle {
    property string label
    property int tone: Tone.Neutral
    // An outline in the tone's colour, for a chip that sits on a fill like its own.
    property bool outlined: false
    implicitWidth: text.implicitWidth + 14
    implicitHeight: text.implicitHeight + 6
    radius: 6
    color: T.toneFill(tone)
    border.width: outlined ? 1 : 0
    border.color: T.alpha(T.toneForeground(tone), 0.45)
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
