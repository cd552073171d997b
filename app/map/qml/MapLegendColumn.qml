import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Map

// The column beside the map: flows by verdict with each verdict's line, the map's items (a click
// selects, the pointer hovers, shared with the stage), the selected or hovered item's facts with
// the way to its connections, and the GeoIP data's credit while the database places.
ToneFill {
    id: column
    required property MapSectionModel model
    readonly property var texts: model.texts
    tone: Tone.Surface

    component Header: ToneText {
        textFormat: Text.PlainText
        tone: Tone.Tertiary
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.letterSpacing: 0.9
        font.capitalization: Font.AllUppercase
    }
    component Divider: ToneFill {
        Layout.fillWidth: true
        implicitHeight: 1
        tone: Tone.Hairline
    }
    component CountRow: RowLayout {
        id: countRow
        required property string label
        required property int count
        required property int verdict
        required property int tone
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 10
        Accessible.name: label + ", " + count
        Canvas {
            implicitWidth: 34
            implicitHeight: 8
            Accessible.ignored: true
            ToneColor { id: lineInk; tone: countRow.tone }
            onPaint: {
                const ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                ctx.strokeStyle = lineInk.color
                ctx.lineWidth = 2
                ctx.lineCap = "butt"
                ctx.setLineDash(countRow.verdict === 2 ? [4, 2] : countRow.verdict === 1 ? [1, 2] : [])
                ctx.beginPath()
                ctx.moveTo(0, 4)
                ctx.lineTo(34, 4)
                ctx.stroke()
                if (countRow.verdict === 1) {
                    ctx.setLineDash([])
                    ctx.lineWidth = 1.5
                    ctx.beginPath()
                    ctx.moveTo(14, 1); ctx.lineTo(20, 7)
                    ctx.moveTo(20, 1); ctx.lineTo(14, 7)
                    ctx.stroke()
                }
            }
        }
        ToneText {
            text: countRow.label
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
        Item { Layout.fillWidth: true }
        ToneText {
            objectName: "mapCount_" + countRow.verdict
            text: String(countRow.count)
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.caption
            font.family: Fonts.monospace
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ColumnLayout {
            width: column.width
            spacing: 0

            ColumnLayout {
                Layout.preferredWidth: column.width - 28
                Layout.maximumWidth: column.width - 28
                Layout.margins: 14
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 8
                Header { text: column.texts.verdict }
                CountRow { label: column.texts.allowed; count: column.model.allowCount; verdict: 0; tone: column.model.verdictTones.allow }
                CountRow { label: column.texts.asked; count: column.model.askCount; verdict: 2; tone: column.model.verdictTones.ask }
                CountRow { label: column.texts.denied; count: column.model.denyCount; verdict: 1; tone: column.model.verdictTones.deny }
            }
            Divider {}
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 8
                Header { Layout.leftMargin: 14; text: column.model.listTitle }
                // Right under the title rather than after the rows: a long list would push it below
                // the fold, and it says what the list leaves out.
                ToneText {
                    objectName: "mapFootnote"
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    visible: column.model.footnote.length > 0
                    text: column.model.footnote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                }
                ToneText {
                    Layout.leftMargin: 14
                    visible: column.model.items.count === 0
                    text: column.texts.nothingYet
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.callout
                }
                Column {
                    Layout.fillWidth: true
                    Repeater {
                        model: column.model.items
                        Rectangle {
                            id: row
                            required property string key
                            required property string title
                            required property string listDetail
                            required property string trailing
                            required property int tone
                            required property bool quiet
                            required property bool selected
                            required property bool hovered
                            required property string accessibleName
                            objectName: "mapLegendRow_" + key
                            width: column.width
                            height: content.implicitHeight + 12
                            color: "transparent"
                            ToneFill {
                                anchors.fill: parent
                                visible: row.selected
                                tone: Tone.Elevated
                            }
                            ToneFill {
                                anchors.fill: parent
                                visible: row.hovered && !row.selected
                                tone: Tone.Raised
                            }
                            Accessible.role: Accessible.Button
                            Accessible.name: accessibleName
                            Accessible.selected: selected
                            RowLayout {
                                id: content
                                x: 14
                                width: parent.width - 28
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 9
                                VerdictDiamond { tone: row.tone; quiet: row.quiet }
                                // The trailing count beside the title only, so the place
                                // below takes the row's whole width.
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 4
                                        ToneText {
                                            Layout.fillWidth: true
                                            text: row.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideMiddle
                                            tone: Tone.Primary
                                            font.pixelSize: Fonts.body
                                            font.weight: Font.Medium
                                        }
                                        ToneText {
                                            text: row.trailing
                                            textFormat: Text.PlainText
                                            tone: Tone.Secondary
                                            font.pixelSize: Fonts.caption
                                            font.family: Fonts.monospace
                                        }
                                    }
                                    ToneText {
                                        Layout.fillWidth: true
                                        text: row.listDetail
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        tone: Tone.Tertiary
                                        font.pixelSize: Fonts.caption
                                        font.family: Fonts.monospace
                                    }
                                }
                            }
                            ToneFill {
                                visible: row.selected
                                width: 2
                                height: parent.height
                                tone: row.tone
                            }
                            MouseArea {
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: column.model.toggleRow(row.key)
                                onEntered: column.model.enterRow(row.key)
                                onExited: column.model.leaveRow(row.key)
                            }
                        }
                    }
                }
            }
            Divider {}
            ColumnLayout {
                id: selectedSection
                readonly property var item: column.model.detail
                readonly property bool shown: item.id !== undefined
                Layout.preferredWidth: column.width - 28
                Layout.maximumWidth: column.width - 28
                Layout.margins: 14
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 8
                Header { text: column.texts.selected }
                ToneText {
                    objectName: "mapSelectionHint"
                    Layout.preferredWidth: column.width - 28
                    visible: !selectedSection.shown
                    text: column.texts.hint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.callout
                }
                RowLayout {
                    visible: selectedSection.shown
                    spacing: 8
                    VerdictDiamond { tone: column.model.detailTone; quiet: column.model.detailQuiet }
                    ToneText {
                        objectName: "mapSelectedTitle"
                        Layout.preferredWidth: column.width - 28 - 20
                        text: selectedSection.item.title ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                }
                ToneTextEdit {
                    Layout.preferredWidth: column.width - 28
                    visible: selectedSection.shown
                    readOnly: true
                    selectByMouse: true
                    text: selectedSection.item.subtitle ?? ""
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.WrapAnywhere
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
                // One row per fact, in a plain column: Qt 6.4's layouts can read a delegate a
                // rebuilding Repeater has freed.
                Column {
                    id: factRows
                    Layout.preferredWidth: column.width - 28
                    visible: selectedSection.shown
                    spacing: 4
                    Repeater {
                        model: selectedSection.shown ? selectedSection.item.rows : []
                        delegate: RowLayout {
                            required property var modelData
                            width: factRows.width
                            spacing: 12
                            ToneText {
                                Layout.alignment: Qt.AlignTop
                                text: modelData.label
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.body
                            }
                            Item { Layout.fillWidth: true }
                            ToneTextEdit {
                                Layout.maximumWidth: 150
                                readOnly: true
                                selectByMouse: true
                                text: modelData.value
                                textFormat: TextEdit.PlainText
                                horizontalAlignment: TextEdit.AlignRight
                                wrapMode: TextEdit.WrapAnywhere
                                tone: Tone.Primary
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                            }
                            Row {
                                spacing: 5
                                Repeater {
                                    model: [{ shown: modelData.approximate, text: column.texts.approximateTag, tone: Tone.AmberMark, outline: Tone.AmberTagOutline },
                                            { shown: modelData.geo, text: column.texts.geoTag, tone: Tone.Accent, outline: Tone.AccentTagOutline }]
                                    ToneFill {
                                        required property var modelData
                                        visible: modelData.shown
                                        implicitWidth: tagText.implicitWidth + 6
                                        implicitHeight: tagText.implicitHeight + 2
                                        border.width: 1
                                        outline: modelData.outline
                                        ToneText {
                                            id: tagText
                                            anchors.centerIn: parent
                                            text: parent.modelData.text
                                            tone: parent.modelData.tone
                                            font.pixelSize: Fonts.micro
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Button {
                    objectName: "mapShowConnections"
                    visible: selectedSection.shown && (selectedSection.item.search ?? "").length > 0
                    text: column.texts.showConnections
                    font.pixelSize: Fonts.caption
                    onClicked: column.model.showConnections()
                }
            }
            Divider { visible: column.model.attribution }
            Text {
                objectName: "mapAttribution"
                visible: column.model.attribution
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                text: "<a href=\"" + column.model.attributionURL + "\">" + column.model.attributionText + "</a>"
                textFormat: Text.StyledText
                linkColor: accentInk.color
                font.pixelSize: Fonts.caption
                onLinkActivated: link => Qt.openUrlExternally(link)
            }
        }
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
}
