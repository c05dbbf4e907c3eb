import QtQuick
import Tolvan.Ui

// Message text whose web addresses can be opened. The text is never markup: without an address
// it is drawn as plain text, with one as styled text built in C++ from the escaped text, whose
// anchors only name an address by its position.
Text {
    id: linkable
    required property string plain
    property string linked: ""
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
