import QtQuick
import Tolvan.Ui

// A tappable box for one picked file: empty with a label, busy with a ring, or filled with the
// picture (or "File attached" for a document or video).
Item {
    id: slot
    property string url
    property string label
    property bool document: false
    property bool busy: false
    property var tapAction: null
    readonly property bool filled: url !== ""
    readonly property bool tappable: typeof tapAction === "function"

    implicitHeight: filled && !document ? 130 : 62
    activeFocusOnTab: tappable
    Accessible.role: Accessible.Button
    Accessible.name: busy ? "Uploading" : filled ? (document ? "File attached" : label + ", picture chosen") : label
    Accessible.onPressAction: if (tappable) tapAction()
    Keys.onReturnPressed: if (tappable) tapAction()
    Keys.onEnterPressed: if (tappable) tapAction()
    Keys.onSpacePressed: if (tappable) tapAction()

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 14
        color: T.field
        border.width: slot.activeFocus ? 2 : 1
        border.color: slot.activeFocus || slot.filled ? T.alpha(T.accent, slot.activeFocus ? 1 : 0.5) : T.hairline
        clip: true

        CachedNetworkImage {
            id: picture
            objectName: "slotPicture"
            anchors.fill: parent
            anchors.margins: 1
            visible: slot.filled && !slot.document && !slot.busy
            url: visible ? slot.url : ""
            failed: Component {
                Icon { name: "broken_image"; size: 28; color: T.soft }
            }
        }
        Spinner {
            anchors.centerIn: parent
            visible: slot.busy
            size: 22
            color: T.accent
        }
        Row {
            anchors.centerIn: parent
            spacing: 8
            visible: !slot.busy && (!slot.filled || slot.document)
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: slot.filled ? "check_circle" : slot.document ? "upload_file" : "add_photo_alternate"
                size: 22
                color: slot.filled ? "#047857" : T.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font: Type.sized(14, Font.DemiBold)
                color: slot.filled ? "#047857" : T.accent
                text: slot.filled ? "File attached" : slot.label
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: slot.tappable
        cursorShape: slot.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: slot.tapAction()
    }
}
