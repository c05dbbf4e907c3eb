import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A dense filled search box with a clear button while it holds text.
TextField {
    id: field
    property string hint
    signal edited(string text)

    placeholderText: hint
    // Its own width, not the hint's: the hint's size follows the width, so a width taken from the
    // hint would chase itself. Layouts give the field its real width.
    implicitWidth: 200
    placeholderTextColor: T.soft
    // The hint keeps its full text: where it is wider than the field (the 340 inbox column) it
    // is drawn smaller, down to 12, rather than cut.
    readonly property real hintSize: {
        const room = width - leftPadding - rightPadding
        if (hintMetrics.width <= room || room <= 0)
            return 15
        // Glyph widths do not scale exactly with the size; keep a little to spare.
        return Math.max(12, Math.floor(15 * 0.96 * room / hintMetrics.width * 2) / 2)
    }
    font: Type.sized(text.length > 0 ? 15 : hintSize, Font.Normal)
    color: T.ink
    leftPadding: 40
    rightPadding: clear.visible ? 44 : 12
    topPadding: 10
    bottomPadding: 10
    inputMethodHints: Qt.ImhNoPredictiveText
    EnterKey.type: Qt.EnterKeySearch
    horizontalAlignment: Kit.alignFor(text)
    onTextEdited: edited(text)
    Accessible.role: Accessible.EditableText
    Accessible.name: hint

    TextMetrics { id: hintMetrics; font: Type.sized(15, Font.Normal); text: field.hint }

    background: Rectangle {
        implicitHeight: 44
        radius: 10
        color: T.field
        border.width: field.activeFocus ? 1.6 : 1
        border.color: field.activeFocus ? T.accent : T.hairline
    }
    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        color: T.soft
    }
    IconAction {
        id: clear
        objectName: "clearSearch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text.length > 0
        icon: "close"
        label: "Clear search"
        tapAction: function () {
            field.clear()
            field.edited("")
        }
    }
}
