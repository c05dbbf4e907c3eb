import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One saved reply: its title with the category on the right, and the start of its content.
ListRow {
    id: row
    required property string title
    required property string replyText
    required property string category
    activeFocusOnTab: true
    Accessible.name: title + ", " + category + ". " + replyText
    Keys.onReturnPressed: tapAction()
    Keys.onEnterPressed: tapAction()

    ColumnLayout {
        width: parent.width
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: T.ink
                font: Type.sized(15, Font.DemiBold)
                horizontalAlignment: Kit.alignFor(text)
                text: row.title
            }
            StatusBadge { label: row.category; tone: Tone.Neutral }
        }
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: T.soft
            font: Type.sized(13, Font.Normal)
            horizontalAlignment: Kit.alignFor(text)
            text: row.replyText
        }
    }
    FocusFrame { target: row }
}
