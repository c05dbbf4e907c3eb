import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One approved template: name and badges, the start of its body, and what it still needs.
ListRow {
    id: row
    required property string name
    required property string body
    required property string badge
    required property string summary
    activeFocusOnTab: true
    Accessible.name: name + (badge !== "" ? ", " + badge : "") + ", Approved. " + body + ". " + summary
    Keys.onReturnPressed: tapAction()
    Keys.onEnterPressed: tapAction()

    ColumnLayout {
        width: parent.width
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: T.ink
                font: Type.sized(15, Font.DemiBold)
                text: row.name
            }
            StatusBadge { visible: row.badge !== ""; label: row.badge; tone: Tone.Brand }
            StatusBadge { label: "Approved"; tone: Tone.Success }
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
            text: row.body
        }
        TypeText {
            objectName: "templateSummary"
            Layout.fillWidth: true
            style: Type.Label
            text: row.summary
        }
    }
    FocusFrame { target: row }
}
