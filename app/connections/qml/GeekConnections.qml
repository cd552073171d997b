import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections
import Corvane.Apps

// The geek connections table: toolbar, lock banner, a header whose columns sort on a click, move
// by dragging and resize by their right edge, the rows, the status bar and the inspector pane.
ToneFill {
    id: root
    required property var model
    implicitWidth: 1200
    implicitHeight: 760
    tone: Tone.Background
    focus: true
    Keys.onSpacePressed: event => { root.model.togglePause(); event.accepted = true }
    Shortcut { sequence: "Ctrl+Space"; onActivated: root.model.togglePause() }
    Shortcut { sequence: "Ctrl+Meta+I"; onActivated: root.model.toggleInspector() }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            // The table gives way to the inspector: its toolbar scrolls under the pane's edge
            // rather than pushing the pane out of the window.
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 200
            Layout.preferredWidth: 200
            clip: true
            spacing: 0

            GeekConnectionsToolbar {
                Layout.margins: 10
                model: root.model
            }
            Loader {
                Layout.fillWidth: true
                active: root.model.restricted && root.model.link !== null
                visible: active
                sourceComponent: NetworkLockBanner { model: root.model.link }
            }
            Hairline { Layout.fillWidth: true }

            Flickable {
                id: horizontal
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: Math.max(width, root.model.tableWidth)
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: header
                    objectName: "tableHeader"
                    height: 26
                    Repeater {
                        model: root.model.columns
                        ToneFill {
                            id: headerCell
                            required property var modelData
                            required property int index
                            objectName: "header_" + modelData.id
                            width: modelData.width
                            height: header.height
                            tone: Tone.Surface
                            ToneText {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 5
                                width: parent.width - 10
                                elide: Text.ElideRight
                                text: headerCell.modelData.title
                                font.pixelSize: Fonts.caption
                                font.weight: Font.Medium
                                tone: Tone.Secondary
                            }
                            ToneText {
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.model.sortColumn === headerCell.modelData.id
                                text: root.model.sortAscending ? "\u25B4" : "\u25BE"
                                font.pixelSize: Fonts.footnote
                                tone: Tone.Secondary
                            }
                            MouseArea {
                                anchors.fill: parent
                                anchors.rightMargin: 5
                                property real pressX: 0
                                onPressed: mouse => pressX = mouse.x
                                onReleased: mouse => {
                                    const moved = mouse.x - pressX
                                    if (Math.abs(moved) < 8) {
                                        root.model.sortBy(headerCell.modelData.id)
                                        return
                                    }
                                    // Dropped over another header: take its place.
                                    const point = mapToItem(header, mouse.x, mouse.y)
                                    let offset = 0
                                    const columns = root.model.columns
                                    for (let i = 0; i < columns.length; ++i) {
                                        offset += columns[i].width
                                        if (point.x < offset) { root.model.moveColumn(headerCell.modelData.id, i); return }
                                    }
                                    root.model.moveColumn(headerCell.modelData.id, columns.length - 1)
                                }
                            }
                            ToneFill {
                                anchors.right: parent.right
                                width: 1
                                height: parent.height
                                tone: Tone.Hairline
                            }
                            MouseArea {
                                objectName: "resize_" + headerCell.modelData.id
                                anchors.right: parent.right
                                width: 5
                                height: parent.height
                                cursorShape: Qt.SplitHCursor
                                property real startX: 0
                                property int startWidth: 0
                                onPressed: mouse => { startX = mapToItem(header, mouse.x, 0).x; startWidth = headerCell.modelData.width }
                                onPositionChanged: mouse => {
                                    if (pressed) root.model.resizeColumn(headerCell.modelData.id, startWidth + mapToItem(header, mouse.x, 0).x - startX)
                                }
                            }
                        }
                    }
                }

                ListView {
                    id: table
                    objectName: "connectionsTable"
                    y: header.height
                    width: horizontal.contentWidth
                    height: horizontal.height - header.height
                    clip: true
                    model: root.model
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    delegate: ConnectionTableRow {
                        width: table.width
                        columns: root.model.columns
                        selected: rowId === root.model.selectedId
                        onClicked: root.model.select(rowId)
                        onDoubleClicked: root.model.openRuleEditor(rowId)
                        onMenuRequested: (x, y) => {
                            rowMenu.rowId = rowId
                            rowMenu.entries = root.model.contextMenu(rowId)
                            if (rowMenu.entries.length > 0) rowMenu.popup()
                        }
                    }
                }
            }

            Column {
                objectName: "emptyState"
                visible: root.model.shownCount === 0
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: parent.height / 3
                spacing: 6
                ToneSymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "point.3.connected.trianglepath.dotted"; size: 32; tone: Tone.Tertiary }
                ToneText { objectName: "emptyTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: root.model.emptyTitle; font.pixelSize: Fonts.headline; font.bold: true; tone: Tone.Primary }
                ToneText { objectName: "emptyDescription"; anchors.horizontalCenter: parent.horizontalCenter; text: root.model.emptyDescription; tone: Tone.Secondary }
            }

            ToneFill {
                objectName: "statusBar"
                Layout.fillWidth: true
                implicitHeight: 28
                tone: Tone.Surface
                Hairline { width: parent.width }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 14
                    LiveIndicator {
                        objectName: "liveIndicator"
                        paused: root.model.paused
                        titleTone: root.model.liveTitleTone
                        title: root.model.liveTitle
                        accessibleName: root.model.liveAccessibleName
                        font.pixelSize: Fonts.caption
                    }
                    ToneText { objectName: "statusText"; text: root.model.statusText; font.pixelSize: Fonts.caption; font.family: Fonts.monospace; tone: Tone.Secondary }
                    ToneText {
                        objectName: "clearFilters"
                        visible: root.model.filtersActive
                        text: ConnectionsTexts.t.clearFilters
                        font.pixelSize: Fonts.caption
                        tone: Tone.Accent
                        MouseArea { anchors.fill: parent; onClicked: root.model.clearFilters() }
                    }
                    Item { Layout.fillWidth: true }
                    ToneText { text: ConnectionsTexts.t.hint; font.pixelSize: Fonts.caption; tone: Tone.Tertiary; elide: Text.ElideRight }
                }
            }
        }

        ToneFill {
            visible: root.model.showInspector
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            tone: Tone.Hairline
        }
        Item {
            objectName: "inspectorPane"
            visible: root.model.showInspector
            Layout.preferredWidth: 300
            Layout.minimumWidth: 270
            Layout.maximumWidth: 380
            Layout.fillHeight: true
            Loader {
                anchors.fill: parent
                active: root.model.inspector !== null
                sourceComponent: ConnectionInspector { model: root.model.inspector }
            }
            Column {
                visible: root.model.inspector === null
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 6
                ToneSymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "sidebar.trailing"; size: 28; tone: Tone.Tertiary }
                ToneText { objectName: "selectTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: ConnectionsTexts.t.selectTitle; font.bold: true; tone: Tone.Primary }
                ToneText { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: ConnectionsTexts.t.selectDescription; tone: Tone.Secondary }
            }
        }
    }

    Menu {
        id: rowMenu
        property string rowId: ""
        property var entries: []
        Repeater {
            model: rowMenu.entries
            MenuItem {
                required property var modelData
                text: modelData.title
                enabled: !modelData.separator
                height: modelData.separator ? 9 : implicitHeight
                onTriggered: root.model.runContextAction(rowMenu.rowId, modelData.action)
            }
        }
    }

    // The quick decision sheet over the section.
    ToneFill {
        anchors.fill: parent
        visible: quickLoader.active
        tone: Tone.Scrim
        MouseArea { anchors.fill: parent }
        Loader {
            id: quickLoader
            anchors.centerIn: parent
            active: root.model.inspector !== null && root.model.inspector.quick !== null
            sourceComponent: QuickDecisionSheet { objectName: "quickDecisionSheet"; model: root.model.inspector.quick }
        }
    }

    Dialog {
        objectName: "noticeDialog"
        anchors.centerIn: parent
        visible: root.model.hasNotice
        modal: true
        title: root.model.noticeTitle
        standardButtons: Dialog.Ok
        Label { text: root.model.noticeMessage; textFormat: Text.PlainText }
        onClosed: root.model.dismissNotice()
    }
}
