import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Data
import Corvane.Inspector.Panes
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composerpanes

// What the last send of the draft came to: a header row (status, time and size, the history
// label, the checks summary, "Compare with capture") over nothing yet, the send in progress with
// its live events, the failure, or the response's tabs beside its checks.
ToneFill {
    id: pane
    required property var model

    objectName: "composerResponsePane"
    tone: Tone.Surface

    ToneFill {
        id: header
        objectName: "responseHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 38
        tone: Tone.Raised

        Row {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            ToneText {
                anchors.verticalCenter: parent.verticalCenter
                text: pane.model.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
                tone: Tone.Primary
            }
            InspectorStatusChip {
                objectName: "responseStatus"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.model.hasResponse
                text: pane.model.statusText
                tone: pane.model.statusTone
            }
            ToneText {
                objectName: "responseFigures"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.model.hasResponse
                text: pane.model.figures
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
            Row {
                objectName: "responseHistory"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.model.historyShown
                spacing: 4
                ToneSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "clock.arrow.circlepath"
                    size: 12
                    tone: Tone.Secondary
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: pane.model.historyText
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            ToneWash {
                objectName: "responseChecksSummary"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.model.checksSummaryShown
                width: summary.implicitWidth + 16
                height: summary.implicitHeight + 4
                tone: pane.model.checksSummaryTone
                strength: 0.12
                ToneText {
                    id: summary
                    anchors.centerIn: parent
                    text: pane.model.checksSummary
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    font.weight: Font.Medium
                    tone: pane.model.checksSummaryTone
                }
            }
            SquareButton {
                objectName: "responseCompare"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.model.compareShown
                enabled: pane.model.compareEnabled
                kind: SquareButtonStyle.Normal
                text: pane.model.compareTitle
                onClicked: pane.model.compareWithCapture()
            }
        }
    }
    Hairline {
        id: headerLine
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Item {
        id: content
        anchors.top: headerLine.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Nothing yet.
        Column {
            objectName: "responseEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 360)
            visible: pane.model.state === ComposerResponsePaneModel.Empty
            spacing: 8
            ToneSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: pane.model.emptySymbol
                size: 28
                tone: Tone.Secondary
            }
            ToneText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: pane.model.emptyTitle
                textFormat: Text.PlainText
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
                tone: Tone.Primary
            }
            ToneText {
                objectName: "responseEmptyText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: pane.model.emptyText
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
        }

        // Sending.
        Item {
            objectName: "responseSending"
            anchors.fill: parent
            visible: pane.model.state === ComposerResponsePaneModel.Sending
            Item {
                id: sendingRow
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: 52
                BusyIndicator {
                    id: spinner
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    running: parent.visible
                }
                ToneText {
                    objectName: "responseSendingText"
                    anchors.left: spinner.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: pane.model.sendingText
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.callout
                    tone: Tone.Primary
                }
                SquareButton {
                    objectName: "responseCancel"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    kind: SquareButtonStyle.Normal
                    text: pane.model.cancelTitle
                    onClicked: pane.model.cancel()
                }
            }
            Hairline {
                id: sendingLine
                anchors.top: sendingRow.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                visible: pane.model.liveEventsShown
            }
            EventList {
                anchors.top: sendingLine.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: pane.model.liveEventsShown
                rows: pane.model.events
            }
        }

        // No response.
        Column {
            objectName: "responseFailure"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 480)
            visible: pane.model.state === ComposerResponsePaneModel.Failure
            spacing: 8
            ToneSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                name: pane.model.failureSymbol
                size: 22
                tone: pane.model.failureTone
            }
            ToneTextEdit {
                objectName: "responseFailureText"
                width: parent.width
                horizontalAlignment: TextEdit.AlignHCenter
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                text: pane.model.failureText
                textFormat: TextEdit.PlainText
                font.pixelSize: Fonts.callout
                tone: Tone.Primary
            }
        }

        // The response.
        Item {
            objectName: "responseResult"
            anchors.fill: parent
            visible: pane.model.state === ComposerResponsePaneModel.Result

            Item {
                id: tabRow
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: checksLine.left
                height: 32
                ComposerTabStrip {
                    objectName: "responseTabs"
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    tabs: pane.model.tabs
                    selection: pane.model.tab
                    onPicked: (tab) => pane.model.selectTab(tab)
                }
                Row {
                    objectName: "responseRaw"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: pane.model.rawShown
                    spacing: 6
                    ComposerCheckBox {
                        objectName: "responseRawBox"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: pane.model.raw
                        label: pane.model.rawTitle
                        onToggled: (checked) => pane.model.raw = checked
                    }
                    ToneText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: pane.model.rawTitle
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.body
                        tone: Tone.Primary
                        MouseArea {
                            anchors.fill: parent
                            onClicked: pane.model.raw = !pane.model.raw
                        }
                    }
                }
            }
            Hairline {
                id: tabLine
                anchors.top: tabRow.bottom
                anchors.left: parent.left
                anchors.right: checksLine.left
            }
            Item {
                anchors.top: tabLine.bottom
                anchors.left: parent.left
                anchors.right: checksLine.left
                anchors.bottom: parent.bottom
                ResponseBodyView {
                    anchors.fill: parent
                    visible: pane.model.tab === ComposerResponsePaneModel.Body
                    model: pane.model
                }
                Flickable {
                    objectName: "responseHeadersTab"
                    anchors.fill: parent
                    visible: pane.model.tab === ComposerResponsePaneModel.Headers
                    clip: true
                    contentWidth: width
                    contentHeight: headerList.height + finalURL.height + 8
                    boundsBehavior: Flickable.StopAtBounds
                    HeaderList {
                        id: headerList
                        width: parent.width
                        height: contentHeight
                        interactive: false
                        model: pane.model.headers
                    }
                    ToneText {
                        id: finalURL
                        objectName: "responseFinalURL"
                        x: 12
                        y: headerList.height - 4
                        width: parent.width - 24
                        wrapMode: Text.WrapAnywhere
                        text: pane.model.finalURLText
                        textFormat: Text.PlainText
                        font: Fonts.fixedCaption
                        tone: Tone.Secondary
                    }
                }
                EventList {
                    anchors.fill: parent
                    visible: pane.model.tab === ComposerResponsePaneModel.Events
                    rows: pane.model.events
                }
                Flickable {
                    anchors.fill: parent
                    visible: pane.model.tab === ComposerResponsePaneModel.Timing
                    clip: true
                    contentWidth: width
                    contentHeight: waterfall.implicitHeight + 24
                    boundsBehavior: Flickable.StopAtBounds
                    TimingWaterfallView {
                        id: waterfall
                        objectName: "responseTiming"
                        x: 12
                        y: 12
                        width: parent.width - 24
                        model: pane.model.timing
                        labelWidth: 132
                        rowHeight: 20
                        barHeight: 10
                    }
                }
                CodeBlock {
                    objectName: "responseRequestSent"
                    anchors.fill: parent
                    visible: pane.model.tab === ComposerResponsePaneModel.Request
                    text: pane.model.requestText
                }
            }
            ToneFill {
                id: checksLine
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: checksColumn.left
                width: 1
                tone: Tone.Hairline
            }
            ChecksColumn {
                id: checksColumn
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: 290
                model: pane.model
            }
        }
    }
}
