import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Streams

// The frames of one stream, one row each: a controls bar (direction buttons for a WebSocket, the
// text filter, "Follow live"), the capture's note, then the rows or what stands in for them. A row
// opens in place to the frame's detail. While following, the newest frame is kept in view.
ToneFill {
    id: list
    required property var model

    implicitWidth: 640
    implicitHeight: 420
    tone: Tone.Surface

    // The kind column holds the stream's longest event name or frame kind, as many characters as
    // the model counts, in the rows' monospace face.
    FontMetrics {
        id: monospace
        font.family: Fonts.monospace
        font.pixelSize: Fonts.body
    }
    readonly property real kindWidth: Math.ceil(monospace.averageCharacterWidth * list.model.summaryColumns) + 2

    // Scrolls the newest row into view, at the bottom, without animation.
    function showNewest() {
        if (list.model.follow && list.model.content === 2 && rows.count > 0)
            rows.positionViewAtEnd()
    }

    Connections {
        target: list.model
        function onNewestFrameChanged() { list.showNewest() }
    }
    // The rows appearing (first display, the detail arriving) and a resize while following keep
    // the newest row in view as well.
    readonly property bool showingRows: list.model.content === 2
    onShowingRowsChanged: Qt.callLater(list.showNewest)
    Component.onCompleted: Qt.callLater(list.showNewest)

    Column {
        id: top
        width: parent.width

        Item {
            id: controls
            width: parent.width
            height: controlsRow.implicitHeight + 12

            Row {
                id: controlsRow
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Row {
                    objectName: "streamDirections"
                    visible: list.model.webSocket
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: list.model.directionTitles
                        SquareButton {
                            required property int index
                            required property string modelData
                            objectName: "streamDirection" + modelData
                            text: modelData
                            kind: list.model.direction === index ? SquareButtonStyle.Primary : SquareButtonStyle.Normal
                            onClicked: list.model.direction = index
                        }
                    }
                }

                ToneFill {
                    objectName: "streamFilterBox"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(280, Math.max(120, list.width - 24 - (list.model.webSocket ? 200 : 0) - follow.width - 16))
                    height: filterRow.implicitHeight + 6
                    tone: Tone.Elevated
                    border.width: 1
                    outline: Tone.PlateHairline
                    clip: true

                    Row {
                        id: filterRow
                        x: 8
                        width: parent.width - 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        ToneSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "line.3.horizontal.decrease"
                            tone: Tone.Secondary
                            size: 12
                        }
                        ToneTextInput {
                            id: filterInput
                            objectName: "streamFilter"
                            width: parent.width - 18
                            anchors.verticalCenter: parent.verticalCenter
                            text: list.model.filter
                            font.pixelSize: Fonts.body
                            tone: Tone.Primary
                            clip: true
                            Accessible.role: Accessible.EditableText
                            Accessible.name: list.model.filterTitle
                            onTextEdited: list.model.filter = text
                            ToneText {
                                objectName: "streamFilterPlaceholder"
                                visible: filterInput.text.length === 0
                                text: list.model.filterPlaceholder
                                textFormat: Text.PlainText
                                font.pixelSize: Fonts.body
                                tone: Tone.Tertiary
                            }
                        }
                    }
                }
            }

            Row {
                id: follow
                objectName: "streamFollow"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Accessible.role: Accessible.CheckBox
                Accessible.name: list.model.followTitle
                Accessible.description: list.model.followHelp
                Accessible.checked: list.model.follow

                ToneFill {
                    objectName: "streamFollowCheck"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    tone: list.model.followFill
                    border.width: 1
                    outline: list.model.followOutline
                    ToneSymbol {
                        anchors.centerIn: parent
                        visible: list.model.follow
                        name: "checkmark"
                        size: 11
                        tone: Tone.White
                    }
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: list.model.followTitle
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.body
                    tone: Tone.Primary
                }
                TapHandler {
                    onTapped: list.model.follow = !list.model.follow
                }
                HoverHandler {
                    id: followHover
                }
                ToolTip.visible: followHover.hovered
                ToolTip.delay: 800
                ToolTip.text: list.model.followHelp
            }
        }

        Hairline {
            width: parent.width
            tone: Tone.Hairline
        }

        ToneFill {
            objectName: "streamNote"
            visible: list.model.note.length > 0
            width: parent.width
            height: visible ? noteText.implicitHeight + 8 : 0
            tone: Tone.Raised
            ToneText {
                id: noteText
                x: 12
                y: 4
                width: parent.width - 24
                text: list.model.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
        }
        Hairline {
            visible: list.model.note.length > 0
            width: parent.width
            tone: Tone.Hairline
        }
    }

    BusyIndicator {
        objectName: "streamFramesSpinner"
        visible: list.model.content === 0
        running: visible
        width: 20
        height: 20
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + (list.height - top.height - height) / 2
    }

    ToneText {
        objectName: "streamFramesEmpty"
        visible: list.model.content === 1
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.height + (list.height - top.height - height) / 2
        text: list.model.emptyText
        textFormat: Text.PlainText
        font.pixelSize: Fonts.callout
        tone: Tone.Secondary
    }

    ListView {
        id: rows
        objectName: "streamFrameRows"
        visible: list.model.content === 2
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: list.model.frames
        boundsBehavior: Flickable.StopAtBounds
        // Rows are made as they scroll into view; a long stream holds thousands.
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        onHeightChanged: Qt.callLater(list.showNewest)

        delegate: Column {
            id: row
            required property int index
            required property bool sent
            required property string directionSymbol
            required property string offset
            required property string summary
            required property bool control
            required property string preview
            required property string size
            required property bool expanded
            required property string facts
            required property string payload
            required property bool payloadSecondary
            required property bool payloadJson
            required property int directionTone
            required property int summaryTone
            required property int payloadTone

            objectName: "streamFrameRow"
            width: rows.width

            Rectangle {
                objectName: "streamFrameSummary"
                width: parent.width
                height: line.implicitHeight + 8
                color: summaryLook.fill
                InteractionColors { id: summaryLook; look: InteractionColors.OpenWash; selected: row.expanded }
                Accessible.role: Accessible.Button
                Accessible.name: row.summary + " " + row.preview

                Row {
                    id: line
                    x: 12
                    y: 4
                    width: parent.width - 24
                    spacing: 10
                    ToneSymbol {
                        objectName: row.sent ? "streamFrameSent" : "streamFrameReceived"
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.directionSymbol
                        tone: row.directionTone
                        size: 12
                        width: 14
                        Accessible.role: Accessible.StaticText
                        Accessible.name: row.sent ? StreamsTexts.t.sent : StreamsTexts.t.received
                    }
                    ToneText {
                        width: 76
                        text: row.offset
                        textFormat: Text.PlainText
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                    ToneText {
                        objectName: "streamFrameKind"
                        width: list.kindWidth
                        text: row.summary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.body
                        tone: row.summaryTone
                    }
                    ToneText {
                        objectName: "streamFramePreview"
                        width: line.width - 14 - 76 - list.kindWidth - 64 - 40
                        text: row.preview
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.body
                        tone: Tone.Primary
                    }
                    ToneText {
                        width: 64
                        horizontalAlignment: Text.AlignRight
                        text: row.size
                        textFormat: Text.PlainText
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                }
                TapHandler {
                    onTapped: list.model.toggle(row.index)
                }
            }

            ToneFill {
                visible: row.expanded
                width: parent.width
                height: visible ? frameDetail.implicitHeight + 8 : 0
                tone: Tone.AccentWash
                StreamFrameDetail {
                    id: frameDetail
                    x: 112
                    width: parent.width - 112 - 12
                    facts: row.facts
                    payload: row.payload
                    payloadSecondary: row.payloadSecondary
                    payloadTone: row.payloadTone
                    payloadJson: row.payloadJson
                }
            }

            ToneFill {
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }
    }
}
