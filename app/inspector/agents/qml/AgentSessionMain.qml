import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Detail

// One agent session: its program, folder and time span with the price list in force, five tiles
// (cost, input and output tokens, context, errors), the chart of input tokens per call, the switch
// that shows only the calls that first sent a secret (under the amber banner with "Show all"), and
// the calls table, newest first: time, model, tokens in and out, cost, the secret chip and outcome
// pill with what the call did, and latency.
ToneFill {
    id: root
    required property var model

    objectName: "agentSessionMain"
    tone: Tone.Background

    ToneFill {
        id: headerBlock
        objectName: "sessionHeader"
        width: root.width
        height: header.implicitHeight + 32
        tone: Tone.Surface

        Column {
            id: header
            x: 20
            y: 16
            width: parent.width - 40
            spacing: 14

            // The title, then the subtitle beside it or on a line of its own, then the price line:
            // each wraps rather than being cut at a narrow window.
            Column {
                objectName: "sessionTitleRow"
                width: parent.width
                spacing: 4
                Flow {
                    width: parent.width
                    spacing: 12
                    ToneText {
                        id: titleText
                        objectName: "sessionMainTitle"
                        width: Math.min(implicitWidth, parent.width)
                        text: root.model.title
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pixelSize: Fonts.title2
                        font.weight: Font.Medium
                        tone: Tone.Primary
                    }
                    ToneText {
                        id: subtitleText
                        objectName: "sessionMainSubtitle"
                        width: Math.min(implicitWidth, parent.width)
                        height: Math.max(implicitHeight, titleText.implicitHeight)
                        verticalAlignment: Text.AlignBottom
                        text: root.model.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                }
                ToneText {
                    id: pricesText
                    objectName: "pricesLine"
                    width: parent.width
                    text: root.model.pricesLine
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                    ToolTip.visible: pricesArea.containsMouse
                    ToolTip.text: root.model.pricesTip
                    MouseArea { id: pricesArea; anchors.fill: parent; hoverEnabled: true }
                }
            }

            FontMetrics {
                id: noteMetrics
                font.pixelSize: Fonts.caption
            }
            // Five tiles in a row; three and two where a row of five would cut their values.
            Flow {
                id: tiles
                objectName: "sessionTiles"
                readonly property int perRow: width < 620 ? 3 : 5
                width: parent.width
                spacing: 10
                Repeater {
                    model: root.model.tiles
                    delegate: ToneFill {
                        id: tile
                        required property var model
                        required property int index
                        objectName: "sessionTile" + index
                        width: (tiles.width - (tiles.perRow - 1) * tiles.spacing) / tiles.perRow
                        height: tileColumn.implicitHeight + 20
                        border.width: 1
                        outline: Tone.Hairline
                        Accessible.role: Accessible.StaticText
                        Accessible.name: tile.model.label + ", " + tile.model.value + ", " + tile.model.note
                        Column {
                            id: tileColumn
                            x: 12
                            y: 10
                            width: tile.width - 24
                            spacing: 3
                            ToneText {
                                width: parent.width
                                text: tile.model.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Fonts.caption
                                tone: Tone.Secondary
                            }
                            ToneText {
                                objectName: "tileValue"
                                width: parent.width
                                height: Fonts.largeTitle + 6
                                text: tile.model.value
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Math.round(Fonts.largeTitle * 0.7)
                                elide: Text.ElideRight
                                font.pixelSize: Fonts.largeTitle
                                font.weight: Font.Medium
                                tone: Tone.Primary
                            }
                            // Three lines for every tile, so the row keeps one height and a note
                            // such as the last error with its time is read whole.
                            ToneText {
                                objectName: "tileNote"
                                width: parent.width
                                height: Math.ceil(noteMetrics.lineSpacing * 3)
                                text: tile.model.note
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 3
                                font.pixelSize: Fonts.caption
                                tone: Tone.Secondary
                                ToolTip.visible: noteArea.containsMouse && text.length > 0
                                ToolTip.text: tile.model.note
                                MouseArea { id: noteArea; anchors.fill: parent; hoverEnabled: true }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "tokenChart"
                width: parent.width
                spacing: 6
                Item {
                    width: parent.width
                    height: Math.max(chartTitleFlow.implicitHeight, chartPeakText.implicitHeight)
                    // The title and legend wrap in what the peak leaves.
                    Flow {
                        id: chartTitleFlow
                        width: parent.width - (chartPeakText.visible ? chartPeakText.implicitWidth + 12 : 0)
                        spacing: 12
                        ToneText {
                            id: chartTitle
                            width: Math.min(implicitWidth, chartTitleFlow.width)
                            wrapMode: Text.WordWrap
                            text: root.model.chartTitle
                            textFormat: Text.PlainText
                            font.pixelSize: Fonts.caption
                            tone: Tone.Secondary
                        }
                        Repeater {
                            model: root.model.chartLegend
                            delegate: Row {
                                required property var modelData
                                spacing: 4
                                ToneFill {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    tone: parent.modelData.tone
                                }
                                ToneText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: parent.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: Fonts.caption
                                    tone: Tone.Secondary
                                }
                            }
                        }
                    }
                    ToneText {
                        id: chartPeakText
                        objectName: "chartPeak"
                        anchors.right: parent.right
                        visible: text.length > 0
                        text: root.model.chartPeak
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.caption
                        tone: Tone.Secondary
                    }
                }
                Item {
                    id: barArea
                    objectName: "chartBars"
                    width: parent.width
                    height: root.model.chartHeight
                    Accessible.role: Accessible.Chart
                    Accessible.name: root.model.chartSummary
                    onWidthChanged: root.model.setChartWidth(width)
                    Component.onCompleted: root.model.setChartWidth(width)
                    ToneFill {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        tone: Tone.Hairline
                    }
                    Repeater {
                        model: root.model.chartRects
                        delegate: ToneFill {
                            required property var modelData
                            x: modelData.x
                            y: modelData.y
                            width: modelData.width
                            height: modelData.height
                            antialiasing: true
                            tone: modelData.tone
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    Hairline {
        id: headerLine
        anchors.top: headerBlock.bottom
        width: root.width
        tone: Tone.Hairline
    }

    Item {
        id: bar
        anchors.top: headerLine.bottom
        anchors.topMargin: 10
        x: 18
        width: root.width - 36
        height: 22
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.callsTitle
            font.pixelSize: Fonts.body
            font.weight: Font.DemiBold
            tone: Tone.Primary
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            visible: root.model.hasSecrets
            ToneText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.secretsSwitch
                font.pixelSize: Fonts.footnote
                tone: Tone.Secondary
            }
            OnOffSwitch {
                objectName: "secretsOnlySwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.model.secretsOnly
                label: root.model.secretsSwitch
                tone: Tone.AmberMark
                onToggled: (on) => root.model.setSecretsOnly(on)
            }
        }
    }

    // Only in secrets-only mode: which calls are listed, and the way back to all of them.
    EdgeBanner {
        id: secretsBanner
        objectName: "secretsOnlyBanner"
        anchors.top: bar.bottom
        anchors.topMargin: visible ? 8 : 0
        width: root.width
        height: visible ? implicitHeight : 0
        visible: root.model.secretsOnly
        tone: Tone.AmberMark
        symbol: "key.fill"
        text: root.model.bannerText
        ToneText {
            objectName: "showAllLink"
            text: root.model.showAllTitle
            font.pixelSize: Fonts.body
            tone: Tone.Accent
            Accessible.role: Accessible.Link
            Accessible.name: text
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.model.showAll()
            }
        }
    }

    ToneFill {
        id: columnsRow
        anchors.top: secretsBanner.bottom
        anchors.topMargin: secretsBanner.visible ? 0 : 8
        width: root.width
        height: 24
        tone: Tone.Surface
        Item {
            id: columnHeader
            x: 18
            width: root.width - 36
            height: parent.height
            onWidthChanged: root.model.setTableWidth(width)
            Component.onCompleted: root.model.setTableWidth(width)
            Repeater {
                model: root.model.columns
                delegate: ToneText {
                    required property var modelData
                    x: modelData.x + 4
                    width: modelData.width - 8
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: modelData.title
                    horizontalAlignment: modelData.alignment
                    elide: Text.ElideRight
                    font.pixelSize: Fonts.caption
                    font.weight: Font.Medium
                    tone: Tone.Secondary
                }
            }
        }
        ToneFill { anchors.bottom: parent.bottom; width: parent.width; height: 1; tone: Tone.Hairline }
    }

    ScrollView {
        id: scroll
        anchors.top: columnsRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        Column {
            width: scroll.availableWidth
            ToneText {
                objectName: "noCallRows"
                visible: root.model.rows.count === 0
                x: 18
                topPadding: 14
                text: root.model.emptyRows
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
            Repeater {
                model: root.model.rows
                delegate: Rectangle {
                    id: callRow
                    required property var model
                    required property int index
                    readonly property var columns: root.model.columns
                    objectName: "callRow" + index
                    width: scroll.availableWidth
                    height: 26
                    color: callLook.fill
                    InteractionColors {
                        id: callLook
                        look: InteractionColors.Row
                        odd: callRow.index % 2 === 1
                        selected: callRow.model.selected
                    }
                    Accessible.role: Accessible.Row
                    Accessible.name: callRow.model.time + ", " + callRow.model.modelHelp + ", " + callRow.model.whatHappened
                    MouseArea { anchors.fill: parent; onClicked: root.model.selectCall(callRow.model.id) }
                    Item {
                        x: 18
                        width: parent.width - 36
                        height: parent.height
                        visible: callRow.columns.length === 7
                        ToneText {
                            objectName: "callTime"
                            x: callRow.columns[0].x + 4
                            width: callRow.columns[0].width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.model.time
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Secondary
                        }
                        ToneText {
                            objectName: "callModel"
                            x: callRow.columns[1].x + 4
                            width: callRow.columns[1].width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.model.modelName
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            // A dated model name fits by a smaller size before it is cut.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.round(Fonts.body * 0.75)
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Primary
                            ToolTip.visible: modelArea.containsMouse
                            ToolTip.text: callRow.model.modelHelp
                            MouseArea { id: modelArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                        }
                        ToneText {
                            objectName: "callInput"
                            x: callRow.columns[2].x + 4
                            width: callRow.columns[2].width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.model.input
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideLeft
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Primary
                            ToolTip.visible: inputArea.containsMouse
                            ToolTip.text: callRow.model.inputHelp
                            MouseArea { id: inputArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                        }
                        ToneText {
                            objectName: "callOutput"
                            x: callRow.columns[3].x + 4
                            width: callRow.columns[3].width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.model.output
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideLeft
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Primary
                        }
                        ToneText {
                            objectName: "callCost"
                            x: callRow.columns[4].x + 4
                            width: callRow.columns[4].width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.model.cost
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideLeft
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: callRow.model.costTone
                            ToolTip.visible: costArea.containsMouse
                            ToolTip.text: callRow.model.costHelp
                            MouseArea { id: costArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                        }
                        Row {
                            id: happened
                            x: callRow.columns[5].x + 4
                            width: callRow.columns[5].width - 8
                            height: parent.height
                            spacing: 6
                            clip: true
                            SecretChip {
                                objectName: "callSecretChip"
                                visible: callRow.model.secret
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.model.secretChipText
                                filled: false
                                accessibleLabel: root.model.secretChipText
                            }
                            TintTag {
                                id: pill
                                objectName: "callPill"
                                visible: callRow.model.pill.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                title: callRow.model.pill
                                inkTone: callRow.model.pillInk
                                tintTone: callRow.model.pillTint
                            }
                            ToneText {
                                objectName: "callWhatHappened"
                                width: Math.max(0, happened.width - x)
                                anchors.verticalCenter: parent.verticalCenter
                                text: callRow.model.whatHappened
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                font.pixelSize: Fonts.body
                                tone: Tone.Primary
                                ToolTip.visible: happenedArea.containsMouse && text.length > 0
                                ToolTip.text: callRow.model.whatHappened
                                MouseArea { id: happenedArea; anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.NoButton }
                            }
                        }
                        ToneText {
                            objectName: "callLatency"
                            x: callRow.columns[6].x + 4
                            width: callRow.columns[6].width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.model.latency
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideLeft
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Secondary
                        }
                    }
                }
            }
        }
    }
}
