import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolvan.Ui

// The reply library: suggestions, saved replies and approved templates for the open conversation.
// A suggestion or saved reply goes back through Replies.replyChosen into the composer; a template
// opens the template composer, which sends it itself.
ReplySheet {
    id: sheet
    objectName: "replyLibrary"
    property var store: null
    // The shell's sheet answers Replies.showReplyLibrary; a review copy is driven directly.
    property bool followsHub: true
    readonly property alias library: library
    readonly property alias tabIndex: tabs.currentIndex

    function showReplyLibrary(templatesFirst) {
        searchField.text = ""
        tabs.currentIndex = templatesFirst ? 2 : 0
        library.open()
        open()
    }
    function showTab(index) { tabs.currentIndex = index }
    function search(text) {
        searchField.text = text
        library.query = text
    }
    function pick(text) {
        close()
        Replies.choose(text)
    }

    onOpened: searchField.forceActiveFocus()
    onClosed: library.close()

    ReplyLibrary {
        id: library
        objectName: "replyLibraryModel"
        store: sheet.store
        onTemplateSent: sheet.close()
    }
    Connections {
        target: Replies
        enabled: sheet.followsHub
        function onLibraryRequested(templatesFirst) { sheet.showReplyLibrary(templatesFirst) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            PageHeader { Layout.fillWidth: true; title: "Replies"; subtitle: "Suggested, saved, and approved" }
            IconAction { objectName: "closeReplies"; icon: "close"; label: "Close"; tapAction: () => sheet.close() }
        }
        SearchField {
            id: searchField
            objectName: "replySearch"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            hint: "Search replies"
            onEdited: text => library.query = text
        }
        TabBar {
            id: tabs
            objectName: "replyTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            background: Rectangle { color: "transparent"; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: T.hairline } }
            Repeater {
                model: ["Suggested", "Saved", "Templates"]
                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "tab" + modelData
                    text: modelData
                    focusPolicy: Qt.StrongFocus
                    font: Type.sized(14, Font.DemiBold)
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData
                    Keys.onReturnPressed: tabs.currentIndex = index
                    Keys.onEnterPressed: tabs.currentIndex = index
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // Suggested
            ReplyPage {
                id: suggestedPage
                objectName: "suggestedPage"
                spacing: 8
                Repeater {
                    model: library.suggesting ? 3 : 0
                    Skeleton { x: 16; width: suggestedPage.width - 32; height: 62; radius: 14 }
                }
                Item {
                    width: suggestedPage.width
                    height: suggestEmpty.implicitHeight + 48
                    visible: !library.suggesting && library.suggestions.length === 0
                    EmptyState {
                        id: suggestEmpty
                        objectName: "suggestedEmpty"
                        anchors.centerIn: parent
                        icon: "auto_awesome"
                        title: "Nothing to suggest"
                        message: "Suggestions are written from the last few messages. They need an AI key configured, and something to reply to."
                        actionLabel: "Try again"
                        action: () => library.suggestAgain()
                    }
                }
                Repeater {
                    model: library.suggesting ? [] : library.suggestions
                    Panel {
                        id: suggestion
                        required property string modelData
                        objectName: "suggestion"
                        x: 16
                        width: suggestedPage.width - 32
                        activeFocusOnTab: true
                        Accessible.name: modelData
                        tapAction: () => sheet.pick(modelData)
                        Keys.onReturnPressed: tapAction()
                        Keys.onEnterPressed: tapAction()
                        onActiveFocusChanged: if (activeFocus) suggestedPage.reveal(suggestion)
                        Row {
                            width: parent.width
                            spacing: 10
                            Icon { name: "auto_awesome"; size: 18; color: T.accent }
                            Text {
                                width: parent.width - 28
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: T.ink
                                font: Type.font(Type.Body)
                                horizontalAlignment: Kit.alignFor(text)
                                text: suggestion.modelData
                            }
                        }
                        FocusFrame { target: suggestion; inset: 0; radius: 14 }
                    }
                }
                Item {
                    width: suggestedPage.width
                    height: 52
                    visible: !library.suggesting && library.suggestions.length > 0
                    TextAction {
                        id: suggestAgain
                        objectName: "suggestAgain"
                        anchors.centerIn: parent
                        text: "Suggest again"
                        icon.name: ""
                        contentItem: Row {
                            spacing: 6
                            Icon { name: "refresh"; size: 18; color: T.accent; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: suggestAgain.text; font: suggestAgain.font; color: T.accent; anchors.verticalCenter: parent.verticalCenter }
                        }
                        onClicked: library.suggestAgain()
                    }
                }
            }

            // Saved
            ReplyPage {
                id: savedPage
                objectName: "savedPage"
                Repeater {
                    model: library.loading ? 6 : 0
                    SkeletonRow { width: savedPage.width }
                }
                Item {
                    width: savedPage.width
                    height: savedError.implicitHeight + 48
                    visible: !library.loading && library.errorText !== ""
                    EmptyState {
                        id: savedError
                        objectName: "savedError"
                        anchors.centerIn: parent
                        icon: "cloud_off"
                        title: library.errorText
                        actionLabel: "Try again"
                        action: () => library.reload()
                    }
                }
                Item {
                    width: savedPage.width
                    height: savedEmpty.implicitHeight + 48
                    visible: !library.loading && library.errorText === "" && library.savedCount === 0
                    EmptyState {
                        id: savedEmpty
                        objectName: "savedEmpty"
                        anchors.centerIn: parent
                        icon: "bolt"
                        title: "No saved replies"
                        message: "Add them in the dashboard under Canned responses."
                    }
                }
                Repeater {
                    model: library.loading || library.errorText !== "" ? null : library.saved
                    SavedReplyRow {
                        id: savedRow
                        required property int index
                        objectName: "savedRow"
                        width: savedPage.width
                        tapAction: () => sheet.pick(library.savedContent(index))
                        onActiveFocusChanged: if (activeFocus) savedPage.reveal(savedRow)
                    }
                }
            }

            // Templates
            ReplyPage {
                id: templatesPage
                objectName: "templatesPage"
                Repeater {
                    model: library.loading ? 6 : 0
                    SkeletonRow { width: templatesPage.width }
                }
                // A failed load is a failure with a way to try again, not an empty list.
                Item {
                    width: templatesPage.width
                    height: templatesError.implicitHeight + 48
                    visible: !library.loading && library.errorText !== ""
                    EmptyState {
                        id: templatesError
                        objectName: "templatesError"
                        anchors.centerIn: parent
                        icon: "cloud_off"
                        title: library.errorText
                        actionLabel: "Try again"
                        action: () => library.reload()
                    }
                }
                Item {
                    width: templatesPage.width
                    height: templatesEmpty.implicitHeight + 48
                    visible: !library.loading && library.errorText === "" && library.templateCount === 0
                    EmptyState {
                        id: templatesEmpty
                        objectName: "templatesEmpty"
                        anchors.centerIn: parent
                        icon: "description"
                        title: "No approved templates"
                        message: "Only templates Meta has approved can be sent. Submit one in the dashboard and it appears here."
                    }
                }
                Repeater {
                    model: library.loading || library.errorText !== "" ? null : library.templates
                    TemplateRow {
                        id: templateRow
                        required property int index
                        objectName: "templateRow"
                        width: templatesPage.width
                        tapAction: () => library.composeTemplate(index)
                        onActiveFocusChanged: if (activeFocus) templatesPage.reveal(templateRow)
                    }
                }
            }
        }

        TypeText {
            objectName: "replyFooter"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 14
            style: Type.Label
            horizontalAlignment: Text.AlignHCenter
            text: "Suggestions and saved replies land in the message box so you can change them. Templates are sent exactly as approved."
        }
    }

    TemplateComposerSheet {
        id: composerSheet
        composer: library.composer
        onDismissed: library.closeComposer()
    }
}
