import QtQuick
import Qt5Compat.GraphicalEffects
import Tolvan.Ui

// A payment receipt cropped to fill a rounded box; when it cannot be loaded, a lower box with a
// sentence in its place.
Item {
    id: receipt
    property string url
    property real imageHeight: 160
    property real failedHeight: 60
    property string failedText
    property var tapAction: null
    readonly property bool failed: picture.status === Image.Error
    readonly property bool ready: picture.status === Image.Ready

    visible: url !== ""
    implicitHeight: visible ? (failed ? failedHeight : imageHeight) : 0
    Accessible.role: typeof tapAction === "function" ? Accessible.Button : Accessible.Graphic
    Accessible.name: failed ? failedText : "Receipt"
    Accessible.onPressAction: if (typeof tapAction === "function" && !failed) tapAction()

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 12
        color: T.raised
        Text {
            objectName: "receiptFailed"
            anchors.centerIn: parent
            width: parent.width - 24
            visible: receipt.failed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: receipt.failedText
            color: T.soft
            font: Type.sized(13, Font.Normal)
        }
    }
    CachedNetworkImage {
        id: picture
        anchors.fill: parent
        visible: false
        url: receipt.url
    }
    OpacityMask {
        anchors.fill: parent
        visible: picture.status === Image.Ready
        source: picture
        maskSource: box
    }
    MouseArea {
        anchors.fill: parent
        enabled: typeof receipt.tapAction === "function" && picture.status === Image.Ready
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: receipt.tapAction()
    }
}
