import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The Inbound section: the sockets that accept connections from outside, grouped by program,
// with the counters that filter them and a Block menu or an Unblock button on each row. Every
// control is one call on the model; the texts and states come from it.
ToneFill {
    id: root
    required property var model

    objectName: "inboundSection"
    tone: Tone.Background
    onVisibleChanged: if (visible) root.model.appear()
    Component.onCompleted: if (visible) root.model.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                SectionTitle {
                    objectName: "inboundTitle"
                    title: root.model.title
                    detail: root.model.listenerCount
                    Layout.alignment: Qt.AlignBaseline
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    objectName: "inboundScanning"
                    visible: root.model.scanning
                    running: visible
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                }
                SquareButton {
                    objectName: "inboundRescan"
                    visible: !root.model.scanning
                    text: root.model.rescanLabel
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.rescan()
                }
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            EdgeBanner {
                objectName: "inboundOffBanner"
                Layout.fillWidth: true
                visible: !root.model.moduleOn
                tone: Tone.AmberMark
                symbol: "info.circle"
                text: root.model.bannerText
                SquareButton {
                    objectName: "inboundTurnOn"
                    text: root.model.turnOnLabel
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.turnOn()
                }
            }
        }
        Hairline {
            Layout.fillWidth: true
        }

        // Nothing listens (or the first scan runs).
        Item {
            objectName: "inboundPlaceholder"
            visible: !root.model.hasListeners
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 8
                ToneSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "arrow.down.left.circle"
                    size: 40
                    tone: Tone.Tertiary
                }
                ToneText {
                    objectName: "inboundPlaceholderTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.placeholderTitle
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                ToneText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    visible: text.length > 0
                    text: root.model.placeholderDescription
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.callout
                }
            }
        }

        ScrollView {
            objectName: "inboundList"
            visible: root.model.hasListeners
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: parent.width
                spacing: 20
                Item { Layout.preferredHeight: 0 }

                CounterStrip {
                    objectName: "inboundCounters"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Repeater {
                        model: root.model.counters
                        delegate: CounterCell {
                            id: counter
                            required property var model
                            objectName: "inboundCounter-" + counter.model.id
                            cellId: counter.model.id
                            value: counter.model.value
                            title: counter.model.title
                            detail: counter.model.detail
                            tone: counter.model.tint
                            selected: counter.model.selected
                            actionable: true
                            onActivated: root.model.selectFilter(counter.model.id)
                        }
                    }
                }

                RowsPlate {
                    objectName: "inboundNoMatch"
                    visible: root.model.groups.count === 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    RowChrome {
                        ToneText {
                            text: root.model.noMatchText
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                    }
                }

                // The groups in a plain column: a Repeater placed straight in a layout can crash
                // Qt 6.4 when its model is replaced while the layout is being rearranged.
                Column {
                    objectName: "inboundGroups"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 20
                    Repeater {
                        model: root.model.groups
                        delegate: ColumnLayout {
                            id: group
                            required property var model
                            objectName: "inboundGroup-" + group.model.id
                            width: parent ? parent.width : 0
                            spacing: 8
                            RowLayout {
                                spacing: 8
                                Accessible.role: Accessible.Heading
                                Accessible.name: group.model.name
                                LetterTile {
                                    name: group.model.name
                                    size: 26
                                }
                                ToneText {
                                    text: group.model.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                }
                                ToneText {
                                    text: group.model.pidText
                                    textFormat: Text.PlainText
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.caption
                                    font.family: Fonts.monospace
                                }
                                ToneText {
                                    text: group.model.portCount
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.caption
                                }
                                Item { Layout.fillWidth: true }
                            }
                            RowsPlate {
                                Layout.fillWidth: true
                                Repeater {
                                    model: group.model.rows
                                    delegate: RowChrome {
                                        id: row
                                        required property var model
                                        objectName: "inboundRow-" + row.model.id
                                        Accessible.name: row.model.endpoint + " " + row.model.status
                                        // The blocked port's bar on the leading edge.
                                        ToneFill {
                                            parent: row
                                            visible: row.model.blocked
                                            width: 3
                                            height: row.height
                                            tone: Tone.Red
                                        }
                                        RowLayout {
                                            spacing: 12
                                            ToneText {
                                                Layout.minimumWidth: 120
                                                Layout.preferredWidth: 120
                                                Layout.fillWidth: true
                                                text: row.model.endpoint
                                                textFormat: Text.PlainText
                                                elide: Text.ElideMiddle
                                                tone: row.model.tone
                                                font.pixelSize: Fonts.subheadline
                                                font.weight: Font.Medium
                                                font.family: Fonts.monospace
                                            }
                                            Item {
                                                Layout.preferredWidth: 52
                                                implicitHeight: tag.implicitHeight
                                                OutlineTag {
                                                    id: tag
                                                    title: row.model.protocol
                                                    tone: Tone.Secondary
                                                    quiet: true
                                                }
                                            }
                                            RowLayout {
                                                Layout.preferredWidth: 130
                                                spacing: 6
                                                StatusDot {
                                                    size: 8
                                                    tone: row.model.tone
                                                    opacity: row.model.reachable ? 1 : 0.5
                                                }
                                                ToneText {
                                                    Layout.fillWidth: true
                                                    text: row.model.scope
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    tone: row.model.tone
                                                    font.pixelSize: Fonts.callout
                                                }
                                            }
                                            ToneText {
                                                objectName: "inboundStatus-" + row.model.id
                                                Layout.preferredWidth: 130
                                                text: row.model.status
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                tone: row.model.statusTone
                                                font.pixelSize: Fonts.callout
                                            }
                                            Item {
                                                Layout.preferredWidth: 96
                                                implicitHeight: Math.max(unblock.implicitHeight, blockMenu.implicitHeight)
                                                SquareButton {
                                                    id: unblock
                                                    objectName: "inboundUnblock-" + row.model.id
                                                    anchors.right: parent.right
                                                    visible: row.model.blocked
                                                    text: root.model.unblockLabel
                                                    kind: SquareButtonStyle.Normal
                                                    onClicked: root.model.unblock(row.model.id)
                                                }
                                                SquareMenu {
                                                    id: blockMenu
                                                    objectName: "inboundBlock-" + row.model.id
                                                    anchors.right: parent.right
                                                    visible: !row.model.blocked
                                                    title: root.model.blockLabel
                                                    tone: Tone.Red
                                                    ToolTip.text: root.model.blockTooltip
                                                    ToolTip.visible: blockHover.hovered && !open
                                                    ToolTip.delay: 600
                                                    HoverHandler {
                                                        id: blockHover
                                                    }
                                                    MenuItem {
                                                        text: row.model.menuHeading
                                                        enabled: false
                                                    }
                                                    MenuSeparator {}
                                                    // One item per duration, in the model's order.
                                                    MenuItem {
                                                        objectName: "inboundBlockFor0-" + row.model.id
                                                        text: root.model.durations[0]
                                                        onTriggered: root.model.block(row.model.id, 0)
                                                    }
                                                    MenuItem {
                                                        objectName: "inboundBlockFor1-" + row.model.id
                                                        text: root.model.durations[1]
                                                        onTriggered: root.model.block(row.model.id, 1)
                                                    }
                                                    MenuItem {
                                                        objectName: "inboundBlockFor2-" + row.model.id
                                                        text: root.model.durations[2]
                                                        onTriggered: root.model.block(row.model.id, 2)
                                                    }
                                                    MenuItem {
                                                        objectName: "inboundBlockFor3-" + row.model.id
                                                        text: root.model.durations[3]
                                                        onTriggered: root.model.block(row.model.id, 3)
                                                    }
                                                    MenuItem {
                                                        objectName: "inboundBlockFor4-" + row.model.id
                                                        text: root.model.durations[4]
                                                        onTriggered: root.model.block(row.model.id, 4)
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Item { Layout.preferredHeight: 0 }
            }
        }
    }
    // The timeline of remaining times runs in the model (a tick every 30 seconds).
}
