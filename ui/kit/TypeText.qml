import QtQuick
import Tolvan.Ui

// Text in one style of the type scale. Untrusted text stays plain; its direction is its own.
Text {
    property int style: Type.Body
    font: Type.font(style)
    color: Type.soft(style) ? T.soft : T.ink
    lineHeight: Type.lineHeight(style)
    lineHeightMode: Text.ProportionalHeight
    textFormat: Text.PlainText
    horizontalAlignment: Kit.alignFor(text)
    wrapMode: Text.Wrap
}
