import QtQuick
import Qt5Compat.GraphicalEffects
import Tolvan.Ui

// A round avatar: the picture when there is one that loads, else the initials.
Item {
    id: avatar
    property string name
    property string imageUrl
    property real size: 40
    property Component overlay: null
    readonly property string resolvedUrl: Kit.resolvedUrl(imageUrl)
    readonly property bool showsPicture: resolvedUrl !== "" && picture.status === Image.Ready

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        color: T.alpha(T.accent, 0.12)
        clip: true

        Text {
            objectName: "initials"
            anchors.centerIn: parent
            visible: !avatar.showsPicture
            text: Kit.initials(avatar.name)
            textFormat: Text.PlainText
            color: T.accentStrong
            // The app's font list, so an emoji among the initials comes from the emoji font.
            font: Type.sized(Math.round(0.34 * avatar.size), Font.Bold)
        }
    }
    // The picture covers the circle; the mask keeps it round.
    CachedNetworkImage {
        id: picture
        anchors.fill: parent
        visible: false
        url: avatar.resolvedUrl
    }
    OpacityMask {
        anchors.fill: parent
        visible: avatar.showsPicture
        source: picture
        maskSource: mask
    }
    Rectangle { id: mask; anchors.fill: parent; radius: width / 2; visible: false }
    Loader {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: -1
        anchors.bottomMargin: -1
        sourceComponent: avatar.overlay
    }
}
