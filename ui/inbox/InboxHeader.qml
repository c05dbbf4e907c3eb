import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Tolvan.Ui

// The inbox header: brand and connection, the greeting with counts, search and order.
Item {
    id: header
    property int topInset: 0
    property bool connected: false
    property bool scrolled: false
    property int totalUnread: 0
    property int mineCount: 0
    property string staffName
    property int sort: 0
    property string greeting: ""
    signal queryEdited(string text)
    signal sortChosen(int sort)
    signal compose()
    signal keyDown()

    function focusSearch() { search.forceActiveFocus() }

    implicitHeight: column.implicitHeight + topInset + 8 + 16
    z: 1

    // Shadow, then the panel: a diagonal gradient with only the bottom corners rounded.
    Item {
        // Only the part below the panel's top edge: the shadow falls downwards.
        anchors.fill: parent
        anchors.bottomMargin: -24
        clip: true
        SoftShadow {
            width: parent.width
            y: -26
            height: header.height + 26
            radius: 26
            shadow: T.shadow(T.dark)
        }
    }
    Shape {
        id: panel
        anchors.fill: parent
        readonly property real r: 26
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: panel.width; y2: panel.height
                GradientStop { position: 0; color: T.dark ? "#141C2B" : "#E6EEFF" }
                GradientStop { position: 1; color: T.dark ? T.card : "#F7FAFF" }
            }
            startX: 0; startY: 0
            PathLine { x: panel.width; y: 0 }
            PathLine { x: panel.width; y: panel.height - panel.r }
            PathArc { x: panel.width - panel.r; y: panel.height; radiusX: panel.r; radiusY: panel.r }
            PathLine { x: panel.r; y: panel.height }
            PathArc { x: 0; y: panel.height - panel.r; radiusX: panel.r; radiusY: panel.r }
            PathLine { x: 0; y: 0 }
        }
    }
    // The faint accent circle, half outside the top end corner.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            width: 220; height: 220; radius: 110
            x: header.width - 120; y: -110
            color: T.alpha(T.accent, 0.07)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: header.topInset + 8
        width: header.width - 32
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            TolvanLogo { size: 42; light: T.dark } // the dark text of the normal logo vanishes on a dark header
            Item { Layout.fillWidth: true }
            LiveBadge { connected: header.connected }
            Rectangle {
                objectName: "composeButton"
                width: 44; height: 44; radius: 12
                color: T.accent
                Accessible.role: Accessible.Button
                Accessible.name: "New message"
                Icon { anchors.centerIn: parent; name: "edit"; color: T.onAccent }
                ToolTip.visible: composeArea.containsMouse
                ToolTip.text: "New message"
                MouseArea { id: composeArea; anchors.fill: parent; hoverEnabled: true; onClicked: header.compose() }
            }
        }

        Item {
            objectName: "greetingRow"
            Layout.fillWidth: true
            // Folded to a 12-pixel gap while the list is scrolled.
            property real shownHeight: header.scrolled ? 12 : greetingRow.implicitHeight + 20
            Behavior on shownHeight { NumberAnimation { duration: T.motion(200); easing.type: Easing.OutCubic } }
            Layout.preferredHeight: shownHeight
            clip: true
            RowLayout {
                id: greetingRow
                y: 10
                width: parent.width
                visible: !header.scrolled
                Text {
                    objectName: "greeting"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: T.ink
                    font: Type.sized(19, Font.Bold)
                    text: header.greeting
                }
                Rectangle {
                    visible: header.totalUnread >= 1
                    implicitWidth: newText.implicitWidth + 16
                    implicitHeight: 24
                    radius: 12
                    color: T.accent
                    Text { id: newText; anchors.centerIn: parent; textFormat: Text.PlainText; color: T.onAccent; font: Type.sized(12, Font.Bold); text: header.totalUnread + " new" }
                }
                StatusBadge {
                    visible: header.totalUnread < 1 && header.mineCount > 0
                    label: header.mineCount + " handed to you"
                    tone: Tone.Brand
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SearchField {
                id: search
                objectName: "inboxSearch"
                Layout.fillWidth: true
                hint: "Search name, number or message"
                onEdited: text => header.queryEdited(text)
                Keys.onDownPressed: header.keyDown()
            }
            Rectangle {
                objectName: "sortButton"
                width: 44; height: 44; radius: 12
                color: "transparent"
                border.width: 1
                border.color: T.hairline
                Accessible.role: Accessible.Button
                Accessible.name: "Sort conversations"
                Icon { anchors.centerIn: parent; name: "tune"; color: header.sort !== 0 ? T.accent : T.soft }
                ToolTip.visible: sortArea.containsMouse
                ToolTip.text: "Sort conversations"
                MouseArea { id: sortArea; anchors.fill: parent; hoverEnabled: true; onClicked: sortMenu.open() }
                Menu {
                    id: sortMenu
                    y: parent.height
                    MenuItem { text: "Newest first"; checkable: true; checked: header.sort === 0; onTriggered: header.sortChosen(0) }
                    MenuItem { text: "Waiting longest first"; checkable: true; checked: header.sort === 1; onTriggered: header.sortChosen(1) }
                }
            }
        }
    }
}
