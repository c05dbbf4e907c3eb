import QtQuick
import QtQuick.Shapes
import Tolvan.Ui

// A destination's icon: the filled glyph in the accent when selected, the outlined one in soft
// text otherwise, cross-fading between the two. Where the icon font has no outlined glyph, the
// outline is drawn from `outlinePath` (a 24 × 24 stroke path).
Item {
    id: navIcon
    property string filled
    property string outlined
    property string outlinePath
    property bool selected: false
    width: 24
    height: 24

    Icon {
        objectName: "filledIcon"
        anchors.centerIn: parent
        name: navIcon.filled
        size: 24
        color: T.accent
        opacity: navIcon.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: T.motion(140) } }
    }
    Icon {
        objectName: "outlinedIcon"
        anchors.centerIn: parent
        visible: navIcon.outlinePath === ""
        name: navIcon.outlined
        size: 24
        color: T.soft
        opacity: navIcon.selected ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: T.motion(140) } }
    }
    Shape {
        objectName: "outlinedShape"
        anchors.fill: parent
        visible: navIcon.outlinePath !== ""
        opacity: navIcon.selected ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: T.motion(140) } }
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: T.soft
            strokeWidth: 1.8
            fillColor: "transparent"
            joinStyle: ShapePath.RoundJoin
            capStyle: ShapePath.RoundCap
            PathSvg { path: navIcon.outlinePath }
        }
    }
}
