import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// A labelled input inside a rounded box, with its icon in a tinted square and an error line
// under the box.
Column {
    id: authField
    property alias text: input.text
    property alias input: input
    property string label
    property string icon
    property bool obscured: false
    property int inputHints: Qt.ImhNone
    property Component trailing: null
    property string errorText
    property bool autofocus: false
    property string inputName
    readonly property bool inError: errorText !== ""
    readonly property color errorRed: T.error
    signal submitted()
    signal edited(string text)
    spacing: 6

    Rectangle {
        id: box
        width: parent.width
        height: 64
        radius: 10
        color: T.field
        opacity: authField.enabled ? 1 : 0.6
        border.width: input.activeFocus ? 1.6 : (authField.inError ? 1.4 : 1)
        border.color: authField.inError ? authField.errorRed : (input.activeFocus ? T.accent : T.hairline)

        Rectangle {
            id: iconTile
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 9
            color: authField.inError ? T.alpha(authField.errorRed, 0.10) : T.alpha(T.accent, 0.10)
            Icon {
                anchors.centerIn: parent
                name: authField.icon
                size: 19
                color: authField.inError ? authField.errorRed : T.accent
            }
        }
        Column {
            anchors.left: iconTile.right
            anchors.leftMargin: 12
            anchors.right: trail.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Text {
                text: authField.label
                font: Type.sized(12, Font.DemiBold)
                color: authField.inError ? authField.errorRed : T.soft
            }
            TextField {
                id: input
                objectName: authField.inputName
                width: parent.width
                padding: 0
                topPadding: 2
                bottomPadding: 0
                background: null
                color: T.ink
                selectionColor: T.alpha(T.accent, 0.35)
                font: Type.spaced(15, Font.Normal, authField.obscured ? 3 : 0)
                echoMode: authField.obscured ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                inputMethodHints: authField.inputHints | (authField.obscured ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase) : 0)
                horizontalAlignment: Kit.alignFor(text)
                enabled: authField.enabled
                focus: authField.autofocus
                Accessible.name: authField.label
                onAccepted: authField.submitted()
                onTextEdited: authField.edited(text)
                Component.onCompleted: if (authField.autofocus) forceActiveFocus()
            }
        }
        Loader {
            id: trail
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: authField.trailing
            width: item ? item.width : 0
        }
    }
    Row {
        visible: authField.inError
        spacing: 6
        Icon { name: "error_outline"; size: 15; color: authField.errorRed; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: authField.inputName + "Error"
            text: authField.errorText
            textFormat: Text.PlainText
            font: Type.sized(12.5, Font.Medium)
            color: authField.errorRed
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, authField.width - 21)
        }
    }
}
