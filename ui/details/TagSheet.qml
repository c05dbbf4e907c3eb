import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// The preset tags of the customer as chips; the set is saved when the sheet closes.
DetailsSheet {
    id: sheet
    objectName: "tagSheet"
    property var model: null
    fitHeight: tagColumn.implicitHeight + 16
    onClosed: model.finishTags()

    ColumnLayout {
        id: tagColumn
        x: 20
        width: parent.width - 40
        spacing: 14
        RowLayout {
            spacing: 8
            Icon { name: "label_outline"; size: 20; color: T.accent }
            Text { textFormat: Text.PlainText; text: "Customer CRM Tags"; color: T.ink; font: Type.sized(16, Font.Bold); Accessible.role: Accessible.Heading; Accessible.name: text }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: sheet.model ? sheet.model.tagPresets : []
                FilterPill {
                    required property string modelData
                    objectName: "preset " + modelData
                    label: modelData
                    selected: sheet.model.workingTags.indexOf(modelData) >= 0
                    tapAction: () => sheet.model.setTag(modelData, !selected)
                }
            }
        }
        FilledButton {
            objectName: "tagsDone"
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            text: "Done"
            onClicked: sheet.close()
        }
    }
}
