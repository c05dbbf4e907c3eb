import QtQuick
import QtQuick.Layouts
import Tolvan.Ui

// One message of the thread, with its day label above it when it starts a new day.
Item {
    id: row
    required property int index
    required property string messageId
    required property string rowKey
    required property string text
    required property var links
    required property bool rtl
    required property string direction
    required property bool ours
    required property string status
    required property string time
    required property string dayLabel
    required property string mediaKind
    required property string mediaUrl
    required property bool isTemplate
    required property string templateBody
    required property var templateLinks
    required property string templateHeader
    required property var templateCards
    required property var templateButtons
    required property string translation
    required property bool translationRtl
    required property bool translating
    required property bool canTranslate
    required property string menuWhen
    required property string menuWho
    property bool selected: false
    // Set by the thread: where the bubble's actions go.
    property var thread: null

    readonly property bool failed: status === "FAILED"
    readonly property real maxBubble: Math.min(460, width - 32)
    readonly property real maxContent: maxBubble - 24

    objectName: rowKey
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: column.implicitHeight + 6
    Accessible.role: Accessible.ListItem
    Accessible.name: (ours ? (direction === "bot" ? "Bot: " : "You: ") : "Customer: ")
                     + (isTemplate ? templateBody : text) + ", " + time + (failed ? ", Not sent" : status === "QUEUED" ? ", Waiting to send" : "")

    Column {
        id: column
        width: parent.width
        spacing: 4

        Text {
            objectName: "dayLabel"
            visible: row.dayLabel !== ""
            width: parent.width
            topPadding: 10
            bottomPadding: 4
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            color: T.soft
            font: Type.sized(12, Font.Medium)
            text: row.dayLabel
        }

        Item {
            id: lane
            width: parent.width
            height: bubble.height + 2

            // The reply icon the swipe uncovers.
            Icon {
                anchors.verticalCenter: bubble.verticalCenter
                x: 16
                name: "reply"
                size: 20
                color: T.accent
                opacity: Math.min(1, bubble.swipe / 60)
                visible: bubble.swipe > 4
            }

            Rectangle {
                id: shadow
                x: bubble.x; y: bubble.y + 1
                width: bubble.width; height: bubble.height
                radius: 16
                color: T.alpha("black", T.dark ? 0.35 : 0.06)
            }

            Rectangle {
                id: bubble
                objectName: "bubble"
                property real swipe: 0
                readonly property color fill: row.failed ? T.toneFill(Tone.Danger)
                                              : row.ours ? Qt.tint(T.page, T.alpha(T.accent, 0.10)) : T.card
                x: (row.ours ? lane.width - width - 16 : 16) + swipe
                width: Math.min(row.maxBubble, body.implicitWidth + 24)
                height: body.implicitHeight + 18
                radius: 16
                color: fill
                border.width: row.selected ? 2 : 0
                border.color: T.alpha(T.accent, 0.6)
                Behavior on swipe { enabled: !dragger.active; NumberAnimation { duration: T.motion(180); easing.type: Easing.OutBack } }

                // The lower corner on the sender's side is less round.
                Rectangle {
                    width: 16; height: 16; radius: 4
                    color: bubble.fill
                    x: row.ours ? parent.width - width : 0
                    y: parent.height - height
                    z: -1
                }

                ColumnLayout {
                    id: body
                    x: 12; y: 9
                    width: bubble.width - 24
                    spacing: 0

                    Loader {
                        id: media
                        Layout.alignment: Qt.AlignRight
                        active: row.mediaKind !== ""
                        visible: active
                        sourceComponent: row.mediaKind === "image" ? picture
                                         : row.mediaKind === "missing" ? missing
                                         : row.mediaKind === "audio" ? audio
                                         : row.mediaKind === "video" ? video : documentNote
                    }
                    Item { visible: media.active && (row.text !== "" || row.isTemplate); implicitHeight: 6; implicitWidth: 1 }

                    TemplateContent {
                        visible: row.isTemplate
                        Layout.alignment: Qt.AlignRight
                        Layout.maximumWidth: row.maxContent
                        Layout.preferredWidth: Math.min(280, row.maxContent)
                        body: row.templateBody
                        links: row.templateLinks
                        header: row.isTemplate ? row.templateHeader : ""
                        cards: row.templateCards
                        buttons: row.templateButtons
                        onPictureTapped: url => row.thread && row.thread.showMediaLightbox(url)
                    }

                    LinkableText {
                        objectName: "messageText"
                        visible: !row.isTemplate && row.text !== ""
                        Layout.alignment: Qt.AlignRight
                        Layout.maximumWidth: row.maxContent
                        plain: row.text
                        links: row.links
                        font: Type.sized(15, Font.Normal)
                        lineHeight: 1.42
                        // Alignment alone: mirroring as well would put right-to-left text back at the left.
                        horizontalAlignment: row.rtl ? Text.AlignRight : Text.AlignLeft
                    }

                    Item { visible: row.translation !== ""; implicitHeight: 6; implicitWidth: 1 }
                    Row {
                        objectName: "translation"
                        visible: row.translation !== ""
                        Layout.alignment: Qt.AlignRight
                        Layout.maximumWidth: row.maxContent
                        spacing: 8
                        layoutDirection: row.translationRtl ? Qt.RightToLeft : Qt.LeftToRight
                        Rectangle { width: 2; height: translationText.height; color: T.accent }
                        Text {
                            id: translationText
                            width: Math.min(implicitWidth, row.maxContent - 10)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: T.soft
                            font: Type.sized(13.5, Font.Normal)
                            lineHeight: 1.38
                            horizontalAlignment: row.translationRtl ? Text.AlignRight : Text.AlignLeft
                            text: row.translation
                        }
                    }

                    Item { implicitHeight: 3; implicitWidth: 1 }
                    RowLayout {
                        objectName: "meta"
                        Layout.alignment: Qt.AlignRight
                        spacing: 4
                        Icon { visible: row.direction === "bot"; name: "smart_toy"; size: 13; color: T.soft }
                        Text { textFormat: Text.PlainText; color: T.soft; font: Type.sized(11.5, Font.Normal); text: row.time }
                        Icon {
                            objectName: "statusIcon"
                            visible: row.ours
                            size: 14
                            name: row.failed ? "error_outline" : row.status === "QUEUED" ? "cloud_off"
                                  : row.status === "PENDING" ? "schedule" : "done_all"
                            color: row.failed ? T.error : T.soft
                        }
                        Item {
                            objectName: "translateControl"
                            visible: !row.ours && row.canTranslate
                            implicitWidth: translateRow.implicitWidth
                            implicitHeight: translateRow.implicitHeight
                            Accessible.role: Accessible.Button
                            Accessible.name: row.translation !== "" ? "Hide" : "Translate"
                            Accessible.onPressAction: row.thread && row.thread.toggleTranslation(row.messageId)
                            RowLayout {
                                id: translateRow
                                spacing: 2
                                Icon { name: "translate"; size: 13; color: row.translation !== "" ? T.accent : T.soft; opacity: row.translation !== "" ? 1 : 0.7 }
                                Text {
                                    textFormat: Text.PlainText
                                    color: row.translation !== "" ? T.accent : T.soft
                                    opacity: row.translation !== "" ? 1 : 0.7
                                    font: Type.sized(11.5, row.translation !== "" ? Font.Bold : Font.Normal)
                                    text: row.translation !== "" ? "Hide" : "Translate"
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -6
                                cursorShape: Qt.PointingHandCursor
                                onClicked: row.thread && row.thread.toggleTranslation(row.messageId)
                            }
                        }
                    }
                    Text {
                        visible: row.failed
                        Layout.alignment: Qt.AlignRight
                        textFormat: Text.PlainText
                        color: T.error
                        font: Type.sized(11.5, Font.DemiBold)
                        text: "Not sent"
                    }
                    Text {
                        visible: row.status === "QUEUED"
                        Layout.alignment: Qt.AlignRight
                        textFormat: Text.PlainText
                        color: T.soft
                        font: Type.sized(11.5, Font.Normal)
                        text: "Waiting to send"
                    }
                    RowLayout {
                        objectName: "translating"
                        visible: row.translating
                        Layout.alignment: Qt.AlignRight
                        spacing: 4
                        Spinner { size: 9; stroke: 1.5; color: T.soft }
                        Text { textFormat: Text.PlainText; color: T.soft; font: Type.sized(11.5, Font.Normal); text: "Translating" }
                    }
                }

                // Right click and long press open the menu; a click selects the message (Ctrl+C copies
                // it); a drag towards the trailing edge answers it.
                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: row.thread && row.thread.select(row.index)
                    onLongPressed: row.thread && row.thread.openMenu(row.index)
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: row.thread && row.thread.openMenu(row.index)
                }
                DragHandler {
                    id: dragger
                    target: null
                    xAxis.enabled: true
                    yAxis.enabled: false
                    property real lastX: 0
                    onTranslationChanged: {
                        bubble.swipe = Math.max(0, Math.min(80, translation.x))
                        // The steps also reach the shell, whose quick rightward fling goes back.
                        if (row.thread)
                            row.thread.swipeStep(translation.x - lastX)
                        lastX = translation.x
                    }
                    onActiveChanged: {
                        lastX = 0
                        if (!active) {
                            if (bubble.swipe >= 60 && row.thread)
                                row.thread.reply(row.index)
                            bubble.swipe = 0
                        }
                    }
                }
            }
        }
    }

    Component {
        id: picture
        CachedNetworkImage {
            objectName: "picture"
            width: 240
            height: status === Image.Error ? 40 : status === Image.Ready ? 180 : 140
            url: row.mediaUrl
            Accessible.role: Accessible.Button
            Accessible.name: "Picture"
            loading: Component {
                Rectangle {
                    implicitWidth: 240; implicitHeight: 140
                    radius: 10
                    color: T.alpha(T.soft, 0.12)
                    Spinner { anchors.centerIn: parent; color: T.accent }
                }
            }
            failed: Component {
                MediaNote { icon: "broken_image"; label: "Image could not be loaded" }
            }
            TapHandler { onTapped: row.thread && row.thread.showMediaLightbox(row.mediaUrl) }
        }
    }
    Component {
        id: missing
        MediaNote { objectName: "missingMedia"; icon: "hide_image"; label: "Attachment was not saved" }
    }
    Component {
        id: audio
        AudioPlayerBubble { source: row.mediaUrl }
    }
    Component {
        id: video
        VideoBubble { url: row.mediaUrl }
    }
    Component {
        id: documentNote
        MediaNote { objectName: "documentNote"; icon: "description"; label: "Open Document"; tapAction: () => Kit.openExternal(row.mediaUrl) }
    }
}
