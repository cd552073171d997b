import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composerpanes

// The Composer's left column: the new-request control with its kind menu and Import over the tree
// of collections, folders and requests and the history of sends, all rows of the model's one list.
ToneFill {
    id: sidebar
    required property var model

    objectName: "composerSidebar"
    tone: Tone.Raised

    Shortcut {
        sequence: "Ctrl+Shift+N"
        onActivated: sidebar.model.newRequest()
    }

    Row {
        id: topBar
        x: 12
        y: 12
        width: sidebar.width - 24
        height: 28
        spacing: 6
        SquareButton {
            id: newButton
            objectName: "sidebarNewRequest"
            width: topBar.width - importButton.width - kindButton.width - 2 * topBar.spacing
            height: parent.height
            kind: SquareButtonStyle.Primary
            text: sidebar.model.newRequestTitle
            ToolTip.visible: newHover.hovered
            ToolTip.text: sidebar.model.newRequestHelp
            HoverHandler { id: newHover }
            onClicked: sidebar.model.newRequest()
        }
        SquareButton {
            id: kindButton
            objectName: "sidebarNewRequestKinds"
            width: 26
            height: parent.height
            kind: SquareButtonStyle.Primary
            text: "\u25BE"
            onClicked: kindMenu.popup()
            Menu {
                id: kindMenu
                Repeater {
                    model: sidebar.model.kindRows
                    delegate: MenuItem {
                        required property var modelData
                        required property int index
                        text: modelData.title
                        onTriggered: sidebar.model.newRequestOfKind(index)
                    }
                }
            }
        }
        SquareButton {
            id: importButton
            objectName: "sidebarImport"
            height: parent.height
            kind: SquareButtonStyle.Normal
            text: sidebar.model.importTitle
            ToolTip.visible: importHover.hovered
            ToolTip.text: sidebar.model.importHelp
            HoverHandler { id: importHover }
            onClicked: sidebar.model.openImport()
        }
    }

    ListView {
        id: list
        objectName: "sidebarRows"
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        bottomMargin: 12
        boundsBehavior: Flickable.StopAtBounds
        model: sidebar.model.rows
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Item {
            id: row
            required property int index
            required property string key
            required property int kind
            required property string title
            required property int indent
            required property bool expanded
            required property string disclosureSymbol
            required property string badge
            required property bool selected
            required property string summary
            required property bool failed
            required property string help
            required property bool showsClear
            required property bool showsAdd
            required property int titleTone
            required property int summaryTone
            required property int noteTone

            readonly property bool isSection: kind === ComposerSidebarModel.Section
            readonly property bool isTree: kind === ComposerSidebarModel.Collection || kind === ComposerSidebarModel.Folder
            readonly property bool isRequest: kind === ComposerSidebarModel.Request
            readonly property bool isHistory: kind === ComposerSidebarModel.History
            readonly property bool isNote: kind === ComposerSidebarModel.Hint || kind === ComposerSidebarModel.HistoryEmpty

            objectName: "sidebarRow_" + key
            width: list.width
            height: isSection ? 38 : isHistory ? 40 : isNote && kind === ComposerSidebarModel.HistoryEmpty ? 24 : isNote ? 22 : 26

            ToneFill {
                anchors.fill: parent
                visible: row.selected
                tone: Tone.Accent
            }

            // Section header: the label, and its add or Clear control.
            Item {
                anchors.fill: parent
                visible: row.isSection
                ComposerSectionLabel {
                    x: 14
                    y: 12
                    label: row.title
                }
                ToneSymbol {
                    objectName: "sidebarNewCollection"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    y: 12
                    visible: row.showsAdd
                    name: "plus"
                    size: 12
                    tone: Tone.Secondary
                    ToolTip.visible: addArea.containsMouse
                    ToolTip.text: sidebar.model.newCollectionHelp
                    MouseArea {
                        id: addArea
                        anchors.fill: parent
                        anchors.margins: -4
                        hoverEnabled: true
                        onClicked: sidebar.model.newCollection()
                    }
                }
                ToneText {
                    objectName: "sidebarClearHistory"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    y: 11
                    visible: row.showsClear
                    text: sidebar.model.clearTitle
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sidebar.model.clearHistory()
                    }
                }
            }

            // Collection and folder rows: chevron and name.
            Row {
                x: row.indent
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - row.indent - 10
                visible: row.isTree
                spacing: 6
                ToneSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    name: row.disclosureSymbol
                    size: 9
                    tone: Tone.Secondary
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Fonts.callout
                    font.weight: row.kind === ComposerSidebarModel.Collection ? Font.Medium : Font.Normal
                    tone: Tone.Primary
                }
            }

            // Request rows: badge and name.
            Row {
                x: row.indent
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - row.indent - 10
                visible: row.isRequest
                spacing: 8
                MethodBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    badge: row.badge
                    selected: row.selected
                    badgeWidth: 36
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Fonts.callout
                    tone: row.titleTone
                }
            }

            // History rows: badge, short URL and summary.
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24
                visible: row.isHistory
                spacing: 8
                MethodBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    badge: row.badge
                    badgeWidth: 36
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44
                    spacing: 1
                    ToneText {
                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pixelSize: Fonts.body
                        tone: Tone.Primary
                    }
                    ToneText {
                        width: parent.width
                        text: row.summary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Fonts.footnote
                        tone: row.summaryTone
                    }
                }
            }

            // The empty collection's hint and the empty history's sentence.
            ToneText {
                x: row.kind === ComposerSidebarModel.Hint ? 30 : 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 14
                visible: row.isNote
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: row.kind === ComposerSidebarModel.Hint ? Fonts.caption : Fonts.body
                tone: row.noteTone
            }

            MouseArea {
                anchors.fill: parent
                enabled: row.isTree || row.isRequest || row.isHistory
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                hoverEnabled: row.isHistory
                ToolTip.visible: row.isHistory && containsMouse
                ToolTip.text: row.help
                ToolTip.delay: 600
                onClicked: (mouse) => {
                    if (mouse.button === Qt.RightButton) {
                        rowMenu.row = row.index
                        rowMenu.items = row.kind === ComposerSidebarModel.Collection ? sidebar.model.collectionMenu
                                       : row.kind === ComposerSidebarModel.Folder ? sidebar.model.folderMenu
                                       : row.isRequest ? sidebar.model.requestMenu : []
                        if (rowMenu.items.length > 0) rowMenu.popup()
                    } else {
                        sidebar.model.activate(row.index)
                    }
                }
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "sidebarRowMenu"
        property int row: -1
        property var items: []
        Repeater {
            model: rowMenu.items
            delegate: MenuItem {
                required property var modelData
                text: modelData.title
                onTriggered: sidebar.model.perform(rowMenu.row, modelData.action)
            }
        }
    }

    Dialog {
        id: renameDialog
        objectName: "sidebarRename"
        modal: true
        anchors.centerIn: Overlay.overlay
        title: sidebar.model.renameTitle
        readonly property bool shown: sidebar.model.renaming
        onShownChanged: shown ? open() : close()
        onClosed: sidebar.model.cancelRename()
        width: 300
        contentItem: TextField {
            objectName: "sidebarRenameField"
            placeholderText: sidebar.model.renamePlaceholder
            text: sidebar.model.newName
            onTextEdited: sidebar.model.newName = text
            onAccepted: sidebar.model.applyRename()
        }
        footer: Row {
            spacing: 8
            padding: 12
            layoutDirection: Qt.RightToLeft
            SquareButton {
                objectName: "sidebarRenameApply"
                kind: SquareButtonStyle.Primary
                text: sidebar.model.renameTitle
                onClicked: sidebar.model.applyRename()
            }
            SquareButton {
                kind: SquareButtonStyle.Normal
                text: sidebar.model.cancelTitle
                onClicked: sidebar.model.cancelRename()
            }
        }
    }

    Dialog {
        id: exportError
        objectName: "sidebarExportError"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 360
        title: sidebar.model.exportErrorTitle
        readonly property bool shown: sidebar.model.exportError.length > 0
        onShownChanged: shown ? open() : close()
        onClosed: sidebar.model.dismissExportError()
        contentItem: ToneText {
            text: sidebar.model.exportError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.body
            tone: Tone.Primary
        }
        footer: Row {
            padding: 12
            layoutDirection: Qt.RightToLeft
            SquareButton {
                kind: SquareButtonStyle.Primary
                text: sidebar.model.okTitle
                onClicked: exportError.close()
            }
        }
    }
}
