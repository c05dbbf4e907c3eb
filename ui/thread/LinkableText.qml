import QtQuick
import Tolvan.Ui

// Message text whose web addresses can be opened. The text is never markup: without an address
// it is drawn as plain text; with one, the styled form is made here from the plain text by the
// one function that escapes it first, and its anchors only name an address by its position.
Text {
    id: linkable
    required property string plain
    readonly property string linked: Kit.linkedText(plain)
    property var links: []
    wrapMode: Text.Wrap
    color: T.ink
    linkColor: T.accent
    textFormat: linked === "" ? Text.PlainText : Text.StyledText
    text: linked === "" ? plain : linked
    Accessible.role: Accessible.StaticText
    Accessible.name: plain
    onLinkActivated: link => {
        const i = parseInt(link)
        if (i >= 0 && i < links.length)
            Kit.openExternal(links[i])
    }
    HoverHandler {
        enabled: linkable.linked !== ""
        cursorShape: linkable.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
