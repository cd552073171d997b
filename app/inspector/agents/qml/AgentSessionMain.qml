import QtQuick
import QtQuick.Controls
import Corvane.Kit

// One agent session: its program, folder and time span with the price list in force, five tiles
// (cost, input and output tokens, context, errors), the chart of input tokens per call, the calls
// table with model, tokens, cost, status, outcome tag and what the call did, and the switch
// that shows only the calls that carried a secret.
Rectangle {
    id: root
    required property var model

    objectName: "agentSessionMain"
    color: Colors.brandBackground

    Rectangle {
        id: headerBlock
        objectName: "sessionHeader"
        width: root.width
        height: header.implicitHeight + 32
        color: Colors.brandSurface

        Column {
            id: header
            x: 20
            y: 16
            width: parent.width - 40
            spacing: 14

            Item {
                objectName: "sessionTitleRow"
                width: parent.width
                height: titleText.implicitHeight
                Text {
                    id: titleText
                    objectName: "sessionMainTitle"
                    anchors.left: parent.left
                    // The title first, then the subtitle, and the price line (its help says more) in what is left.
                    width: Math.min(implicitWidth, Math.max(parent.width * 0.45, parent.width - 24 - subtitleText.implicitWidth
                                                            - Math.min(pricesText.implicitWidth, 90)))
                    text: root.model.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: Fonts.title2
                    font.weight: Font.Medium
                    color: Colors.text
                }
                Text {
                    id: subtitleText
                    objectName: "sessionMainSubtitle"
                    anchors.left: titleText.right
                    anchors.leftMargin: 12
                    anchors.baseline: titleText.baseline
                    width: Math.max(0, Math.min(implicitWidth, parent.width - titleText.width - 24 - Math.min(pricesText.implicitWidth, 90)))
                    text: root.model.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Fonts.body
                    color: Colors.secondaryText
                }
                Text {
                    id: pricesText
                    objectName: "pricesLine"
                    anchors.right: parent.right
                    anchors.baseline: titleText.baseline
                    width: Math.max(0, Math.min(implicitWidth, parent.width - titleText.width - subtitleText.width - 24))
                    text: root.model.pricesLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Fonts.caption
                    color: Colors.secondaryText
                    ToolTip.visible: pricesArea.containsMouse
                    ToolTip.text: root.model.pricesTip
                    MouseArea { id: pricesArea; anchors.fill: parent; hoverEnabled: true }
                }
            }

            FontMetrics {
                id: noteMetrics
                font.pixelSize: Fonts.caption
            }
            Row {
                id: tiles
                objectName: "sessionTiles"
                width: parent.width
                spacing: 10
                Repeater {
                    model: root.model.tiles
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "sessionTile" + index
                        width: (tiles.width - 4 * tiles.spacing) / 5
                        height: tileColumn.implicitHeight + 20
                        color: "transparent"
                        border.width: 1
                        border.color: Colors.brandHairline
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label + ", " + modelData.value + ", " + modelData.note
                        Column {
                            id: tileColumn
                            x: 12
                            y: 10
                            width: tile.width - 24
                            spacing: 3
                            Text {
                                width: parent.width
                                text: tile.modelData.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Fonts.caption
                                color: Colors.secondaryText
                            }
                            Text {
                                objectName: "tileValue"
                                width: parent.width
                                height: Fonts.largeTitle + 6
                                text: tile.modelData.value
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Math.round(Fonts.largeTitle * 0.7)
                                elide: Text.ElideRight
                                font.pixelSize: Fonts.largeTitle
                                font.weight: Font.Medium
                                color: Colors.text
                            }
                            // Three lines for every tile, so the row keeps one height and a note
                            // such as the last error with its time is read whole.
                            Text {
                                objectName: "tileNote"
                                width: parent.width
                                height: Math.ceil(noteMetrics.lineSpacing * 3)
                                text: tile.modelData.note
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                maximumLineCount: 3
                                font.pixelSize: Fonts.caption
                                color: Colors.secondaryText
                                ToolTip.visible: noteArea.containsMouse && text.length > 0
                                ToolTip.text: tile.modelData.note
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
                    height: chartTitle.implicitHeight
                    Row {
                        spacing: 12
                        Text {
                            id: chartTitle
                            text: root.model.chartTitle
                            textFormat: Text.PlainText
                            font.pixelSize: Fonts.caption
                            color: Colors.secondaryText
                        }
                        Repeater {
                            model: root.model.chartLegend
                            delegate: Row {
                                required property var modelData
                                spacing: 4
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    color: Colors.toneColors[parent.modelData.tone]
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: parent.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: Fonts.caption
                                    color: Colors.secondaryText
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "chartPeak"
                        anchors.right: parent.right
                        visible: text.length > 0
                        text: root.model.chartPeak
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.caption
                        color: Colors.secondaryText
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
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Colors.brandHairline
                    }
                    Repeater {
                        model: root.model.chartRects
                        delegate: Rectangle {
                            required property var modelData
                            x: modelData.x
                            y: modelData.y
                            width: modelData.width
                            height: modelData.height
                            antialiasing: true
                            color: Colors.toneColors[modelData.tone]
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
        color: Colors.brandHairline
    }

    Item {
        id: bar
        anchors.top: headerLine.bottom
        anchors.topMargin: 10
        x: 18
        width: root.width - 36
        height: 22
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.callsTitle
            font.pixelSize: Fonts.body
            font.weight: Font.DemiBold
            color: Colors.text
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            visible: root.model.hasSecrets
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.secretsSwitch
                font.pixelSize: Fonts.footnote
                color: Colors.secondaryText
            }
            OnOffSwitch {
                objectName: "secretsOnlySwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.model.secretsOnly
                label: root.model.secretsSwitch
                tint: Colors.brandAmber
                onToggled: (on) => root.model.setSecretsOnly(on)
            }
        }
    }

    Rectangle {
        id: columnsRow
        anchors.top: bar.bottom
        anchors.topMargin: 8
        width: root.width
        height: 24
        color: Colors.brandSurface
        Row {
            x: 18
            width: root.width - 36
            height: parent.height
            spacing: 8
            Repeater {
                model: root.model.columns
                delegate: Text {
                    required property var modelData
                    width: modelData.width > 0 ? modelData.width : Math.max(40, columnsRow.width - 36 - 432 - 48)
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: modelData.title
                    elide: Text.ElideRight
                    font.pixelSize: Fonts.caption
                    font.weight: Font.Medium
                    color: Colors.secondaryText
                }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Colors.brandHairline }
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
            Text {
                objectName: "noCallRows"
                visible: root.model.rows.length === 0
                x: 18
                topPadding: 14
                text: root.model.emptyRows
                font.pixelSize: Fonts.footnote
                color: Colors.secondaryText
            }
            Repeater {
                model: root.model.rows
                delegate: Rectangle {
                    id: callRow
                    required property var modelData
                    required property int index
                    objectName: "callRow" + index
                    width: scroll.availableWidth
                    height: 26
                    color: callLook.fill
                    InteractionColors { id: callLook; look: InteractionColors.Row; odd: index % 2 === 1 }
                    Accessible.role: Accessible.Row
                    Accessible.name: modelData.time + ", " + modelData.model + ", " + modelData.headline
                    Rectangle {
                        visible: callRow.modelData.secret
                        width: 3
                        height: parent.height
                        color: Colors.brandAmber
                    }
                    Row {
                        x: 18
                        width: parent.width - 36
                        height: parent.height
                        spacing: 8
                        Text {
                            width: 38
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.time
                            font.pixelSize: Fonts.footnote
                            font.family: Fonts.monospace
                            color: Colors.secondaryText
                        }
                        Text {
                            objectName: "callModel"
                            width: 128
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.model
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                        }
                        Text {
                            width: 76
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.tokens
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                        }
                        Text {
                            objectName: "callCost"
                            width: 64
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.cost
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                            ToolTip.visible: costArea.containsMouse && callRow.modelData.costTip.length > 0
                            ToolTip.text: callRow.modelData.costTip
                            MouseArea { id: costArea; anchors.fill: parent; hoverEnabled: true }
                        }
                        Text {
                            width: 38
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.status
                            font.pixelSize: Fonts.footnote
                            color: Colors.secondaryText
                        }
                        Item {
                            width: 88
                            height: parent.height
                            TintTag {
                                objectName: "callTag"
                                visible: callRow.modelData.tag.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width)
                                title: callRow.modelData.tag
                                ink: Colors.toneColors[callRow.modelData.tagInk]
                                tint: Colors.toneColors[callRow.modelData.tagTint]
                            }
                        }
                        Text {
                            objectName: "callHeadline"
                            width: Math.max(40, callRow.width - 36 - 432 - 48)
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.headline
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                            ToolTip.visible: headlineArea.containsMouse && text.length > 0
                            ToolTip.text: callRow.modelData.headline
                            MouseArea { id: headlineArea; anchors.fill: parent; hoverEnabled: true }
                        }
                    }
                }
            }
        }
    }
}
