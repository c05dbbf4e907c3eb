import QtQuick
import Tolvan.Ui

// Equal-width segments, 44 high; the selected one is raised and in the accent colour.
Rectangle {
    id: segmented
    // [{ icon, label }]
    property var options: []
    property int selectedIndex: 0
    signal picked(int index)

    height: 44
    radius: 12
    color: T.raised
    readonly property real segmentWidth: (width - 8) / Math.max(1, options.length)

    // The raised segment's shadow is drawn on the track, under the segment, and kept small enough
    // to stay inside the control (drawn behind the track it showed below the control instead).
    SoftShadow {
        objectName: "segmentShadow"
        x: thumb.x; y: thumb.y; width: thumb.width; height: thumb.height
        radius: thumb.radius
        shadow: ({ dy: 1, blur: 4, color: T.shadow(T.dark).color })
    }
    Rectangle {
        id: thumb
        y: 4
        x: 4 + segmented.selectedIndex * segmented.segmentWidth
        width: segmented.segmentWidth
        height: parent.height - 8
        radius: 9
        color: T.card
        border.width: 1
        border.color: T.alpha(T.accent, 0.18)
        Behavior on x { NumberAnimation { duration: T.motion(140); easing.type: Easing.OutCubic } }
    }
    Row {
        x: 4
        y: 4
        Repeater {
            model: segmented.options
            Item {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: index === segmented.selectedIndex
                objectName: "segment" + index
                width: segmented.segmentWidth
                height: segmented.height - 8
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selected: selected
                Accessible.onPressAction: segmented.picked(index)
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: segment.modelData.icon
                        size: 17
                        color: segment.selected ? T.accent : T.soft
                        Behavior on color { ColorAnimation { duration: T.motion(140) } }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: segment.modelData.label
                        font: Type.sized(14, segment.selected ? Font.Bold : Font.DemiBold)
                        color: segment.selected ? T.accent : T.soft
                        Behavior on color { ColorAnimation { duration: T.motion(140) } }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: segmented.picked(segment.index)
                }
            }
        }
    }
}
