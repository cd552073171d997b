import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Data
import Corvane.Inspector.Streams

// The Streams tab: the decrypted streams, newest first, beside the selected one's header and
// frame list; a placeholder until a stream is selected.
ToneFill {
    id: tab
    required property var model

    implicitWidth: 1100
    implicitHeight: 640
    tone: Tone.Background

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal
        // A hairline to look at, five points to take hold of.
        handle: Item {
            implicitWidth: 5
            ToneFill {
                anchors.right: parent.right
                width: 1
                height: parent.height
                tone: Tone.Hairline
            }
        }

        Item {
            id: side
            SplitView.minimumWidth: 260
            SplitView.preferredWidth: 330
            SplitView.maximumWidth: 480
            SplitView.fillHeight: true

            ListView {
                id: streams
                objectName: "streamSessions"
                anchors.fill: parent
                clip: true
                model: tab.model.streams
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string id
                    required property string kind
                    required property string app
                    required property bool open
                    required property string started
                    required property string address
                    required property string summary
                    readonly property bool selected: tab.model.selection === row.id

                    objectName: "streamSessionRow"
                    width: streams.width
                    height: rowColumn.implicitHeight + 14
                    color: rowLook.fill
                    InteractionColors { id: rowLook; look: InteractionColors.Row; selected: row.selected }
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.app + " " + row.address
                    Accessible.selected: row.selected

                    Column {
                        id: rowColumn
                        x: 12
                        y: 7
                        width: parent.width - 24
                        spacing: 3
                        Item {
                            width: parent.width
                            height: Math.max(chip.implicitHeight, appName.implicitHeight)
                            StreamKindChip {
                                id: chip
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.kind
                            }
                            ToneText {
                                id: appName
                                objectName: "streamSessionApp"
                                anchors.left: chip.right
                                anchors.leftMargin: 6
                                anchors.right: openMark.left
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.app
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                                tone: Tone.Primary
                            }
                            ToneFill {
                                id: openMark
                                objectName: "streamSessionOpen"
                                visible: row.open
                                anchors.right: startedText.left
                                anchors.rightMargin: visible ? 6 : 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: visible ? 6 : 0
                                height: 6
                                tone: Tone.AmberMark
                                Accessible.role: Accessible.StaticText
                                Accessible.name: StreamsTexts.t.open
                            }
                            ToneText {
                                id: startedText
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.started
                                textFormat: Text.PlainText
                                font.pixelSize: Fonts.caption
                                tone: Tone.Secondary
                            }
                        }
                        ToneText {
                            objectName: "streamSessionAddress"
                            width: parent.width
                            text: row.address
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.body
                            tone: Tone.Primary
                        }
                        ToneText {
                            objectName: "streamSessionSummary"
                            width: parent.width
                            text: row.summary
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Fonts.caption
                            tone: Tone.Secondary
                        }
                    }
                    TapHandler {
                        onTapped: tab.model.selection = row.id
                    }
                }
            }

            Column {
                objectName: "streamsListEmpty"
                visible: tab.model.listEmpty
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 8
                ToneSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "wifi"
                    size: 28
                    tone: Tone.Tertiary
                }
                ToneText {
                    objectName: "streamsListEmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tab.model.listEmptyTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Fonts.headline
                    font.weight: Font.DemiBold
                    tone: Tone.Primary
                }
                ToneText {
                    objectName: "streamsListEmptyText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: tab.model.listEmptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Fonts.callout
                    tone: Tone.Secondary
                }
            }
        }

        Item {
            id: detailSide
            SplitView.minimumWidth: 420
            SplitView.fillWidth: true
            SplitView.fillHeight: true

            ToneFill {
                objectName: "streamPlaceholder"
                visible: !tab.model.hasStream
                anchors.fill: parent
                tone: Tone.Surface
                Column {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 40, 360)
                    spacing: 8
                    ToneSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "wifi"
                        size: 32
                        tone: Tone.Tertiary
                    }
                    ToneText {
                        objectName: "streamPlaceholderTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: tab.model.placeholderTitle
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.headline
                        font.weight: Font.DemiBold
                        tone: Tone.Primary
                    }
                    ToneText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: tab.model.placeholderText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Fonts.callout
                        tone: Tone.Secondary
                    }
                }
            }

            Column {
                id: stack
                visible: tab.model.hasStream
                anchors.fill: parent

                ToneFill {
                    objectName: "streamHeader"
                    width: parent.width
                    height: headerColumn.implicitHeight + 20
                    tone: Tone.Surface
                    Column {
                        id: headerColumn
                        x: 14
                        y: 10
                        width: parent.width - 28
                        spacing: 4
                        Item {
                            width: parent.width
                            height: Math.max(headerChip.implicitHeight, headerTitle.implicitHeight, statusChip.implicitHeight)
                            StreamKindChip {
                                id: headerChip
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.model.kindText
                            }
                            ToneTextEdit {
                                id: headerTitle
                                objectName: "streamHeaderTitle"
                                anchors.left: headerChip.right
                                anchors.leftMargin: 10
                                anchors.right: statusChip.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.model.title
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.NoWrap
                                clip: true
                                font.pixelSize: Fonts.subheadline
                                font.weight: Font.Medium
                                tone: Tone.Primary
                            }
                            InspectorStatusChip {
                                id: statusChip
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.model.statusText
                                tone: tab.model.statusTone
                            }
                        }
                        ToneText {
                            objectName: "streamHeaderStatus"
                            width: parent.width
                            text: tab.model.statusLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.body
                            tone: Tone.Secondary
                        }
                        ToneText {
                            objectName: "streamHeaderFailure"
                            visible: text.length > 0
                            width: parent.width
                            text: tab.model.failure
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.caption
                            tone: Tone.Red
                        }
                    }
                }
                Hairline {
                    width: parent.width
                    tone: Tone.Hairline
                }
                StreamFrameList {
                    objectName: "streamFrameList"
                    width: parent.width
                    height: stack.height - y
                    model: tab.model.frameList
                }
            }
        }
    }
}
