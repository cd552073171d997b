import QtQuick
import QtQuick.Controls
import Corvane.Kit

// The raw capture detail: a header naming the connection and its decoder, the Messages and Hex
// tabs with the byte summary, and the decoded message table or one hex block per captured chunk.
// Texts, tones, widths and rows come from the model.
ToneFill {
    id: view
    required property var model

    implicitWidth: 640
    implicitHeight: 420
    tone: Tone.Surface

    // The table row the Copy menu was opened on.
    property int menuRow: -1

    Column {
        id: header
        objectName: "rawDetailHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        padding: 12
        spacing: 4

        Item {
            width: header.width - 2 * header.padding
            height: Math.max(badge.height, chip.implicitHeight, title.implicitHeight)
            ToneFill {
                id: badge
                objectName: "rawDetailBadge"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 10
                height: badgeText.implicitHeight + 4
                tone: Tone.Well
                ToneText {
                    id: badgeText
                    objectName: "rawDetailBadgeText"
                    anchors.centerIn: parent
                    text: view.model.badge
                    textFormat: Text.PlainText
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.caption
                    font.weight: Font.Medium
                    tone: Tone.Primary
                }
            }
            ToneText {
                id: title
                objectName: "rawDetailTitle"
                anchors.left: badge.right
                anchors.leftMargin: 8
                anchors.right: chip.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: view.model.title
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: Fonts.callout
                font.weight: Font.DemiBold
                tone: Tone.Primary
            }
            InspectorStatusChip {
                id: chip
                objectName: "rawDetailStatus"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: view.model.statusText
                tone: view.model.statusTone
            }
        }
        ToneText {
            objectName: "rawDetailDecoderNote"
            width: header.width - 2 * header.padding
            text: view.model.decoderNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
        ToneText {
            objectName: "rawDetailSealed"
            visible: text.length > 0
            width: header.width - 2 * header.padding
            text: view.model.sealedLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.caption
            tone: Tone.Accent
        }
        ToneText {
            objectName: "rawDetailFailure"
            visible: text.length > 0
            width: header.width - 2 * header.padding
            text: view.model.failureLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Fonts.monospace
            font.pixelSize: Fonts.caption
            tone: Tone.Red
        }
    }

    ToneFill {
        id: tabBar
        objectName: "rawDetailTabs"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        height: view.model.tabBarHeight
        tone: Tone.Raised

        Row {
            id: tabs
            x: 12
            height: parent.height
            spacing: 16
            Repeater {
                model: view.model.tabs
                delegate: Item {
                    id: tab
                    required property int index
                    required property var modelData
                    readonly property bool selected: modelData.selected
                    objectName: "rawDetailTab" + index
                    width: tabText.implicitWidth
                    height: tabs.height
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    Accessible.selected: selected
                    ToneText {
                        id: tabText
                        anchors.centerIn: parent
                        text: tab.modelData.title
                        font.pixelSize: Fonts.body
                        font.weight: tab.selected ? Font.Medium : Font.Normal
                        tone: tab.modelData.tone
                    }
                    ToneFill {
                        objectName: "rawDetailTabUnderline" + tab.index
                        visible: tab.selected
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        tone: Tone.Accent
                    }
                    TapHandler {
                        onTapped: view.model.tab = tab.index
                    }
                }
            }
        }
        ToneText {
            objectName: "rawDetailSummary"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.left: tabs.right
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
            text: view.model.summary
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tabBar.bottom
        anchors.bottom: parent.bottom

        ToneText {
            objectName: "rawDetailEmpty"
            visible: view.model.showsEmpty
            anchors.centerIn: parent
            text: view.model.emptyText
            font.pixelSize: Fonts.callout
            tone: Tone.Secondary
        }
        BusyIndicator {
            objectName: "rawDetailProgress"
            visible: view.model.showsProgress
            running: visible
            anchors.centerIn: parent
            width: 20
            height: 20
        }

        Item {
            id: table
            objectName: "rawDetailTable"
            visible: view.model.showsTable
            anchors.fill: parent

            ToneFill {
                id: columns
                width: parent.width
                height: view.model.tableHeaderHeight
                tone: Tone.Raised
                Row {
                    x: 12
                    width: parent.width - 24
                    height: parent.height
                    spacing: 8
                    Repeater {
                        model: view.model.columnTitles
                        delegate: ToneText {
                            required property int index
                            required property string modelData
                            objectName: "rawDetailColumn" + index
                            anchors.verticalCenter: parent.verticalCenter
                            width: index === 2 ? parent.width - view.model.columnWidths[0] - view.model.columnWidths[1]
                                                 - view.model.columnWidths[3] - 24
                                               : view.model.columnWidths[index]
                            horizontalAlignment: index === 3 ? Text.AlignRight : Text.AlignLeft
                            text: modelData
                            font.pixelSize: Fonts.caption
                            font.weight: Font.Medium
                            tone: Tone.Secondary
                        }
                    }
                }
            }
            ListView {
                id: messages
                objectName: "rawDetailMessages"
                anchors.top: columns.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                model: view.model.messages
                // Rows are made as they scroll into view; a capture holds tens of thousands.
                reuseItems: true
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: Item {
                    id: message
                    required property int index
                    required property string time
                    required property string directionText
                    required property string directionSymbol
                    required property string directionLabel
                    required property int directionTone
                    required property string text
                    required property int tone
                    required property bool dim
                    required property string size
                    required property bool note
                    objectName: note ? "rawDetailNote" : "rawDetailMessage"
                    width: messages.width
                    height: messageRow.implicitHeight + 4
                    Accessible.role: Accessible.Button
                    Accessible.name: directionLabel + " " + text
                    Accessible.description: view.model.showInHexHelp
                    ToneFill {
                        anchors.fill: parent
                        visible: rowHover.hovered
                        tone: Tone.Selection
                        opacity: 0.35
                    }
                    Row {
                        id: messageRow
                        x: 12
                        y: 2
                        width: parent.width - 24
                        spacing: 8
                        ToneText {
                            objectName: "rawDetailTime"
                            width: view.model.columnWidths[0]
                            text: message.time
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.body
                            tone: Tone.Secondary
                        }
                        Row {
                            width: view.model.columnWidths[1]
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: message.directionLabel
                            ToneSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: message.directionSymbol
                                tone: message.directionTone
                                size: 8
                            }
                            ToneText {
                                text: message.directionText
                                font.family: Fonts.monospace
                                font.pixelSize: Fonts.body
                                tone: message.directionTone
                            }
                        }
                        ToneText {
                            objectName: "rawDetailMessageText"
                            width: parent.width - view.model.columnWidths[0] - view.model.columnWidths[1]
                                   - view.model.columnWidths[3] - 24
                            text: message.text
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.body
                            tone: message.tone
                            opacity: message.dim ? 0.8 : 1
                        }
                        ToneText {
                            objectName: "rawDetailSize"
                            width: view.model.columnWidths[3]
                            horizontalAlignment: Text.AlignRight
                            text: message.size
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.body
                            tone: Tone.Secondary
                        }
                    }
                    HoverHandler {
                        id: rowHover
                    }
                    ToolTip.visible: rowHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: view.model.showInHexHelp
                    TapHandler {
                        acceptedButtons: Qt.LeftButton
                        onTapped: view.model.showInHex(message.index)
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: {
                            view.menuRow = message.index
                            copyMenu.popup()
                        }
                    }
                }
            }
        }

        ListView {
            id: hex
            objectName: "rawDetailHex"
            visible: view.model.showsHex
            anchors.fill: parent
            anchors.leftMargin: 12
            clip: true
            model: view.model.hexRows
            reuseItems: true
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            contentWidth: Math.max(width, lineMetrics.advanceWidth + 24)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
            TextMetrics {
                id: lineMetrics
                font.family: Fonts.monospace
                font.pixelSize: Fonts.body
                text: view.model.hexLineSample
            }
            delegate: Item {
                id: hexRow
                required property bool header
                required property bool first
                required property string directionText
                required property string directionSymbol
                required property string directionLabel
                required property int directionTone
                required property string time
                required property string text
                required property bool dim
                required property bool targeted
                objectName: header ? "rawDetailHexHeader" : "rawDetailHexLine"
                width: hex.contentWidth
                height: header ? headerRow.implicitHeight + (first ? 4 : 12) : line.implicitHeight
                Row {
                    id: headerRow
                    visible: hexRow.header
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 2
                    spacing: 6
                    Row {
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: hexRow.directionLabel
                        ToneSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: hexRow.directionSymbol
                            visible: name.length > 0
                            tone: hexRow.directionTone
                            size: 8
                        }
                        ToneText {
                            text: hexRow.directionText
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.caption
                            tone: hexRow.directionTone
                        }
                    }
                    ToneText {
                        objectName: "rawDetailHexTime"
                        text: hexRow.time
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.caption
                        tone: Tone.Secondary
                    }
                    ToneText {
                        objectName: "rawDetailHexHeaderText"
                        text: hexRow.header ? hexRow.text : ""
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.caption
                        tone: Tone.Secondary
                    }
                }
                ToneFill {
                    objectName: "rawDetailHexTarget"
                    visible: !hexRow.header && hexRow.targeted
                    anchors.fill: parent
                    tone: Tone.Accent
                    opacity: 0.14
                }
                ToneTextEdit {
                    id: line
                    objectName: "rawDetailHexLineText"
                    visible: !hexRow.header
                    readOnly: true
                    selectByMouse: true
                    text: hexRow.header ? "" : hexRow.text
                    textFormat: TextEdit.PlainText
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.body
                    tone: Tone.Primary
                    opacity: hexRow.dim ? 0.8 : 1
                }
            }

            function showTarget() {
                if (visible && view.model.hexTargetIndex >= 0)
                    positionViewAtIndex(view.model.hexTargetIndex, ListView.Beginning)
            }
            onVisibleChanged: showTarget()
            Connections {
                target: view.model
                function onHexTargetChanged() { hex.showTarget() }
            }
        }
    }

    Menu {
        id: copyMenu
        objectName: "rawDetailCopyMenu"
        MenuItem {
            objectName: "rawDetailCopy"
            text: view.model.copyTitle
            onTriggered: view.model.copyMessage(view.menuRow)
        }
    }
}
