import QtQuick
import QtQuick.Controls
import Tolvan.Ui

// One scrolling tab page of the reply library; a row that takes the keyboard focus scrolls into view.
Flickable {
    id: page
    default property alias content: column.data
    property alias spacing: column.spacing
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y
        if (top < contentY)
            contentY = Math.max(0, top - 8)
        else if (top + item.height > contentY + height)
            contentY = Math.min(contentHeight - height, top + item.height - height + 8)
    }

    Column {
        id: column
        y: 12
        width: page.width
        spacing: 0
    }
}
