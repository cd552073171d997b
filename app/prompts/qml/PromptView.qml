import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// One held connection: the countdown bar, who wants to connect where, what is known of the
// program and its earlier connections, how long the answer holds (and, in geek mode, what it
// covers), the two answers and the countdown line. Every text comes from the model.
ToneFill {
    id: view
    required property var model

    objectName: "promptView"
    width: 480
    implicitWidth: 480
    implicitHeight: column.implicitHeight
    tone: Tone.Surface

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        CountdownBar {
            objectName: "countdownBar"
            Layout.fillWidth: true
            fraction: view.model.countdownFraction
            title: view.model.countdownTitle
            value: view.model.countdownValue
        }

        // Identity: icon and header column.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 14

            AppIconView {
                Layout.alignment: Qt.AlignTop
                path: view.model.programPath
                size: 52
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ToneText {
                        objectName: "programName"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                        text: view.model.programName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        tone: Tone.Primary
                        font.pixelSize: Fonts.largeTitle
                        font.weight: Font.Medium
                    }
                    RowLayout {
                        objectName: "waitingBadge"
                        visible: view.model.showsWaitingBadge
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 5
                        Accessible.role: Accessible.StaticText
                        Accessible.name: view.model.waitingAccessibility
                        ToneText {
                            objectName: "waitingBadgeText"
                            text: view.model.waitingBadgeText
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.body
                            }
                        // The icons in a Row: a Repeater straight in a layout can crash Qt 6.4.
                        Row {
                            // Placed at once: the window may take its size from this before the first frame.
                            Component.onCompleted: forceLayout()
                            visible: waitingIcons.count > 0
                            spacing: 5
                            Repeater {
                                id: waitingIcons
                                objectName: "waitingIcons"
                                model: view.model.waitingIcons
                                delegate: AppIconView {
                                    required property string modelData
                                    path: modelData
                                    size: 14
                                }
                            }
                        }
                    }
                }
                // Whose program asks, when it is not this user's own.
                RowLayout {
                    objectName: "askerLine"
                    visible: view.model.showsAsker
                    Layout.fillWidth: true
                    spacing: 6
                    ToneSymbol {
                        name: "exclamationmark.triangle"
                        size: 13
                        tone: Tone.Amber
                    }
                    ToneText {
                        objectName: "askerText"
                        Layout.fillWidth: true
                        text: view.model.askerText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Amber
                        font.pixelSize: Fonts.body
                    }
                }
                ToneText {
                    text: view.model.wantsToConnect
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
                // The host, its leading labels dimmed.
                Row {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    objectName: "hostLine"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.model.hostAccessibility
                    ToneText {
                        id: dimmed
                        objectName: "hostDimmed"
                        visible: text.length > 0
                        width: Math.min(implicitWidth, Math.max(0, parent.width - plain.width))
                        text: view.model.hostDimmed
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        tone: Tone.Secondary
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.title
                        font.weight: Font.Medium
                    }
                    ToneText {
                        id: plain
                        objectName: "hostPlain"
                        width: Math.min(implicitWidth, parent.width)
                        text: view.model.hostPlain
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        tone: Tone.Primary
                        font.family: Fonts.monospace
                        font.pixelSize: Fonts.title
                        font.weight: Font.Medium
                    }
                }
                // Address, port, transport and (geek) direction.
                Row {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    objectName: "factsRow"
                    Layout.topMargin: 4
                    spacing: 10
                    Repeater {
                        model: view.model.facts
                        delegate: ToneText {
                            required property string modelData
                            text: modelData
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.family: Fonts.monospace
                            font.pixelSize: Fonts.body
                        }
                    }
                }
                ToneText {
                    objectName: "purposeLine"
                    visible: text.length > 0
                    Layout.topMargin: 4
                    text: view.model.purpose
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
                RowLayout {
                    objectName: "historyLine"
                    visible: view.model.hasHistory
                    Layout.topMargin: 8
                    Layout.fillWidth: true
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: view.model.historyText
                    ToneSymbol {
                        objectName: "historySymbol"
                        name: view.model.historySymbol
                        size: 12
                        tone: historyText.tone
                    }
                    ToneText {
                        id: historyText
                        objectName: "historyText"
                        Layout.fillWidth: true
                        text: view.model.historyText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: view.model.historyTone
                        font.pixelSize: Fonts.body
                    }
                }
                RowLayout {
                    objectName: "unsignedWarning"
                    visible: view.model.showsUnsignedWarning
                    Layout.topMargin: 6
                    Layout.fillWidth: true
                    spacing: 6
                    ToneSymbol {
                        name: "exclamationmark.triangle"
                        size: 13
                        tone: Tone.Amber
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: view.model.unsignedWarning
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Amber
                        font.pixelSize: Fonts.body
                    }
                }
                // Geek mode: who the program is. Rows of a title column 78 wide and the values
                // beside it; the detail rows in a Column, as a Repeater straight in a layout can
                // crash Qt 6.4.
                ColumnLayout {
                    objectName: "detailsGrid"
                    visible: view.model.showsDetails
                    Layout.topMargin: 10
                    Layout.fillWidth: true
                    spacing: 3

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ToneText {
                            Layout.preferredWidth: 78
                            text: view.model.signatureTitle
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.body
                        }
                        RowLayout {
                            objectName: "signatureCell"
                            spacing: 4
                            Accessible.role: Accessible.StaticText
                            Accessible.name: view.model.signatureAccessibility
                            ToneSymbol {
                                objectName: "signatureSymbol"
                                name: view.model.signatureSymbol
                                size: 12
                                tone: view.model.signatureSymbolTone
                            }
                            ToneText {
                                objectName: "signatureText"
                                text: view.model.signatureText
                                textFormat: Text.PlainText
                                tone: view.model.signatureTone
                                font.pixelSize: Fonts.body
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Column {
                        // Placed at once: the window may take its size from this before the first frame.
                        Component.onCompleted: forceLayout()
                        id: detailRows
                        Layout.fillWidth: true
                        // Summed here, not read from the Column, which measures only when it
                        // next places its rows: the panel takes its height from this.
                        Layout.preferredHeight: {
                            let sum = 0
                            for (let i = 0; i < detailRowItems.count; ++i) {
                                const row = detailRowItems.itemAt(i)
                                if (row) sum += row.height
                            }
                            return sum + Math.max(0, detailRowItems.count - 1) * spacing
                        }
                        visible: detailRowItems.count > 0
                        spacing: 3
                        Repeater {
                            id: detailRowItems
                            model: view.model.detailRows
                            delegate: Item {
                                id: detailRow
                                required property var modelData
                                required property int index
                                implicitWidth: 88 + detailValue.implicitWidth
                                width: detailRows.width > 0 ? detailRows.width : implicitWidth
                                height: Math.max(detailTitle.height, detailValue.height)
                                ToneText {
                                    id: detailTitle
                                    y: (detailRow.height - height) / 2
                                    width: 78
                                    text: detailRow.modelData.title
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.body
                                }
                                ToneText {
                                    id: detailValue
                                    objectName: "detailValue" + detailRow.index
                                    x: 88
                                    y: (detailRow.height - height) / 2
                                    width: Math.max(0, detailRow.width - x)
                                    text: detailRow.modelData.value
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    tone: Tone.Secondary
                                    font.family: Fonts.monospace
                                    font.pixelSize: Fonts.body
                                    HoverHandler { id: hover }
                                    ToolTip.visible: hover.hovered && detailRow.modelData.tooltip.length > 0
                                    ToolTip.text: detailRow.modelData.tooltip
                                }
                            }
                        }
                    }
                    RowLayout {
                        visible: view.model.hasLaunchedBy
                        Layout.fillWidth: true
                        spacing: 10
                        ToneText {
                            Layout.preferredWidth: 78
                            text: view.model.launchedByTitle
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.body
                        }
                        RowLayout {
                            objectName: "launchedBy"
                            visible: view.model.hasLaunchedBy
                            // A long file name is cut in the middle rather than widening the prompt.
                            Layout.fillWidth: true
                            spacing: 5
                            Accessible.role: Accessible.StaticText
                            Accessible.name: view.model.launchedByName + " " + view.model.launchedByNote
                            ToneText {
                                Layout.fillWidth: true
                                Layout.maximumWidth: implicitWidth
                                text: view.model.launchedByName
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                tone: Tone.Secondary
                                font.family: Fonts.monospace
                                font.pixelSize: Fonts.body
                            }
                            ToneText {
                                visible: text.length > 0
                                text: view.model.launchedByNote
                                textFormat: Text.PlainText
                                tone: view.model.launchedByTone
                                font.pixelSize: Fonts.body
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
        }
        ToneFill { Layout.fillWidth: true; implicitHeight: 1; tone: Tone.Hairline }

        // Choices.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 12

            ColumnLayout {
                objectName: "applyTo"
                visible: view.model.showsApplyTo
                Layout.fillWidth: true
                spacing: 6
                CapLabel { text: view.model.applyToTitle }
                // Equal shares in a Row: a Repeater straight in a layout can crash Qt 6.4.
                Row {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    id: tiles
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        id: tileItems
                        model: view.model.tiles
                        delegate: ToneFill {
                            id: tile
                            required property var modelData
                            required property int index
                            objectName: "tile" + index
                            implicitWidth: face.implicitWidth + 18
                            width: tiles.width > 0 ? (tiles.width - tiles.spacing * (tileItems.count - 1)) / tileItems.count : implicitWidth
                            y: (tiles.height - height) / 2
                            implicitHeight: face.implicitHeight + 14
                            tone: modelData.fill
                            border.width: 1
                            outline: modelData.outline
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: modelData.accessibility
                            Accessible.checked: modelData.selected
                            ColumnLayout {
                                id: face
                                x: 9
                                y: 7
                                width: parent.width - 18
                                spacing: 2
                                ToneText {
                                    Layout.fillWidth: true
                                    text: tile.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                }
                                ToneText {
                                    objectName: "tileDetail" + tile.index
                                    Layout.fillWidth: true
                                    text: tile.modelData.detail
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    tone: Tone.Secondary
                                    font.family: Fonts.monospace
                                    font.pixelSize: Fonts.caption
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: view.model.pickGranularity(tile.modelData.value)
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                CapLabel { text: view.model.rememberTitle }
                FlatSegmented {
                    objectName: "rememberControl"
                    label: view.model.rememberTitle
                    options: view.model.scopeOptions.map(option => ({ value: option.value, title: option.title,
                                                                      tone: Tone.Accent }))
                    selection: view.model.scope
                    onPicked: (value) => view.model.pickScope(value)
                }
            }

            ToneFill {
                objectName: "explanationBox"
                Layout.fillWidth: true
                implicitHeight: explanation.implicitHeight + 18
                tone: Tone.Well
                border.width: 1
                outline: Tone.Hairline
                // Names from the flow are never read as markup, so the sentence is one plain text.
                ToneText {
                    id: explanation
                    objectName: "explanationText"
                    x: 12
                    y: 9
                    width: parent.width - 24
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                    text: view.model.explanationOpening + view.model.explanationTarget + view.model.explanationSentence
                }
            }
        }

        ToneFill { Layout.fillWidth: true; implicitHeight: 1; tone: Tone.Hairline }

        // Answers.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 9

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                PromptAnswerButton {
                    objectName: "denyButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: WideButtonStyle.Destructive
                    text: view.model.denyTitle
                    keyCap: view.model.denyKeyCap
                    onClicked: view.model.deny()
                }
                PromptAnswerButton {
                    objectName: "allowButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    kind: WideButtonStyle.Primary
                    text: view.model.allowTitle
                    keyCap: view.model.allowKeyCap
                    onClicked: view.model.allow()
                }
            }

            Item {
                id: countdownLine
                objectName: "countdownLine"
                Layout.fillWidth: true
                readonly property bool fits: left.implicitWidth + 8 + right.implicitWidth <= width
                implicitHeight: fits ? Math.max(left.implicitHeight, right.implicitHeight)
                                     : left.implicitHeight + 2 + right.implicitHeight
                ToneText {
                    id: left
                    objectName: "escapeText"
                    text: view.model.escapeText
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.body
                }
                Row {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    id: right
                    objectName: "countdownText"
                    x: countdownLine.fits ? countdownLine.width - width : 0
                    y: countdownLine.fits ? 0 : left.implicitHeight + 2
                    ToneText {
                        text: view.model.countdownPrefix
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.body
                    }
                    ToneText {
                        objectName: "countdownSeconds"
                        text: view.model.countdownSeconds
                        textFormat: Text.PlainText
                        tone: Tone.Amber
                        font.pixelSize: Fonts.body
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "countdownSuffix"
                        text: view.model.countdownSuffix
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.body
                    }
                }
            }
        }
    }

    ToneFill {
        anchors.fill: parent
        border.width: 1
        outline: Tone.PlateHairline
    }
}
