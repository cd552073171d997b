import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Lan

// The Network section: the header with the device count, the search and the scan control, then
// the guide (the network could not be read), the device list (new devices first, then the known
// ones and the notification switch) or the empty state. Texts, states and rows come from the model.
ToneFill {
    id: root
    required property var model

    objectName: "networkSection"
    tone: Tone.Background
    onVisibleChanged: if (visible) root.model.appear()
    Component.onCompleted: if (visible) root.model.appear()

    // A tooltip over its parent while the pointer rests there; nothing when `tip` is empty.
    component Tip: HoverHandler {
        id: hover
        property string tip: ""
        readonly property bool showing: hovered && tip.length > 0
    }

    // The device table of one group: a header row, then a hairline and a row per device, in a
    // hairline frame. The columns follow the width the section told the model.
    component DeviceTable: ToneFill {
        id: table
        required property var rowsModel
        required property bool isNew
        readonly property var headers: root.model.headers
        // One set of widths for the header and every row, so the columns line up: the fixed
        // columns as given, the rest shared by Device and, when shown, mDNS services.
        readonly property real gap: root.model.columnSpacing
        readonly property int cellCount: 6 + (root.model.showsServices ? 1 : 0) + (root.model.showsFirstSeen ? 1 : 0)
        readonly property real fixedWidth: 22 + 112 + root.model.macWidth + 100 + 70
                                           + (root.model.showsFirstSeen ? 96 : 0) + gap * (cellCount - 1)
        readonly property real freeWidth: Math.max(0, width - 2 - 32 - fixedWidth)
        readonly property real deviceWidth: root.model.showsServices ? Math.max(110, freeWidth * 0.55)
                                                                     : Math.max(110, freeWidth)
        readonly property real servicesWidth: Math.max(90, freeWidth - deviceWidth)
        width: parent ? parent.width : 0
        implicitHeight: tableColumn.height + 2
        outline: Tone.Hairline
        Column {
            id: tableColumn
            x: 1
            y: 1
            width: table.width - 2
            spacing: 0
            Item {
                width: parent.width
                height: 28
                Accessible.ignored: true
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: root.model.columnSpacing
                    Item { Layout.preferredWidth: 22; Layout.preferredHeight: 1 }
                    PlateHeaderText { text: table.headers[0]; Layout.fillWidth: false; Layout.preferredWidth: table.deviceWidth }
                    PlateHeaderText { text: table.headers[1]; Layout.fillWidth: false; Layout.preferredWidth: 112 }
                    PlateHeaderText {
                        text: table.headers[2]
                        Layout.fillWidth: false
                        Layout.preferredWidth: root.model.macWidth
                    }
                    PlateHeaderText { text: table.headers[3]; Layout.fillWidth: false; Layout.preferredWidth: 100 }
                    PlateHeaderText {
                        visible: root.model.showsServices
                        text: table.headers[4]
                        Layout.fillWidth: false
                        Layout.preferredWidth: table.servicesWidth
                    }
                    PlateHeaderText {
                        visible: root.model.showsFirstSeen
                        text: table.headers[5]
                        Layout.fillWidth: false
                        Layout.preferredWidth: 96
                    }
                    PlateHeaderText {
                        objectName: "networkLastSeenHeader"
                        text: table.isNew ? "" : table.headers[6]
                        alignment: Qt.AlignRight | Qt.AlignVCenter
                        Layout.fillWidth: false
                        Layout.preferredWidth: 70
                    }
                }
            }
            Repeater {
                model: table.rowsModel
                delegate: Column {
                    id: row
                    required property string key
                    required property string symbol
                    required property string name
                    required property bool gatewayTag
                    required property bool newTag
                    required property string ip
                    required property string mac
                    required property string makerLine
                    required property string makerTooltip
                    required property string kind
                    required property string services
                    required property string servicesTooltip
                    required property string firstSeen
                    required property string lastSeen
                    required property string seenLabel
                    required property string accessibleName
                    required property int washTone
                    required property int symbolTone
                    width: tableColumn.width
                    Hairline { width: parent.width }
                    ToneFill {
                        objectName: "networkRow-" + row.key
                        width: parent.width
                        height: Math.max(44, cells.implicitHeight + 18)
                        tone: row.washTone
                        Accessible.role: Accessible.Row
                        Accessible.name: row.accessibleName
                        ToneFill {
                            visible: table.isNew
                            width: 3
                            height: parent.height
                            tone: Tone.AmberMark
                        }
                        RowLayout {
                            id: cells
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            spacing: root.model.columnSpacing
                            ToneSymbol {
                                name: row.symbol
                                size: 18
                                tone: row.symbolTone
                                Layout.preferredWidth: 22
                                Accessible.ignored: true
                            }
                            Row {
                                id: deviceCell
                                Layout.preferredWidth: table.deviceWidth
                                spacing: 6
                                readonly property real tagsWidth: (gatewayMark.visible ? gatewayMark.width + spacing : 0)
                                                                  + (newMark.visible ? newMark.width + spacing : 0)
                                ToneText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, table.deviceWidth - deviceCell.tagsWidth)
                                    text: row.name
                                    textFormat: Text.PlainText
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                }
                                PlateTag {
                                    id: gatewayMark
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: row.gatewayTag
                                    text: root.model.gatewayTag
                                    tone: Tone.Secondary
                                }
                                PlateTag {
                                    id: newMark
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: row.newTag
                                    text: root.model.newTag
                                    tone: Tone.Amber
                                }
                            }
                            ToneTextEdit {
                                text: row.ip
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                                font.family: Fonts.monospace
                                Layout.preferredWidth: 112
                                Layout.fillWidth: false
                            }
                            Column {
                                Layout.preferredWidth: root.model.macWidth
                                spacing: 0
                                ToneTextEdit {
                                    text: row.mac
                                    readOnly: true
                                    selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.caption
                                    font.family: Fonts.monospace
                                }
                                ToneText {
                                    objectName: "networkMaker-" + row.key
                                    visible: row.makerLine.length > 0
                                    width: parent.width
                                    text: row.makerLine
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.footnote
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    Tip { id: makerTip; tip: row.makerTooltip }
                                    ToolTip.visible: makerTip.showing
                                    ToolTip.text: row.makerTooltip
                                }
                            }
                            ToneText {
                                text: row.kind
                                textFormat: Text.PlainText
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.callout
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Layout.preferredWidth: 100
                                Tip { id: kindTip; tip: root.model.kindTooltip }
                                ToolTip.visible: kindTip.showing
                                ToolTip.text: root.model.kindTooltip
                            }
                            ToneText {
                                visible: root.model.showsServices
                                text: row.services
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Layout.preferredWidth: table.servicesWidth
                                Tip { id: servicesTip; tip: row.servicesTooltip }
                                ToolTip.visible: servicesTip.showing
                                ToolTip.text: row.servicesTooltip
                            }
                            ToneText {
                                visible: root.model.showsFirstSeen
                                text: row.firstSeen
                                textFormat: Text.PlainText
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.callout
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Layout.preferredWidth: 96
                            }
                            Item {
                                Layout.preferredWidth: 70
                                Layout.preferredHeight: seen.visible ? seen.implicitHeight : age.implicitHeight
                                ToneText {
                                    id: age
                                    visible: !table.isNew
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.lastSeen
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.callout
                                }
                                SquareButton {
                                    id: seen
                                    objectName: "networkSeen-" + row.key
                                    visible: table.isNew
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    kind: SquareButtonStyle.Normal
                                    text: root.model.seenLabel
                                    Accessible.name: row.seenLabel
                                    onClicked: root.model.markSeen(row.key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                SectionTitle {
                    objectName: "networkTitle"
                    title: root.model.title
                    detail: root.model.detail
                }
                Item { Layout.fillWidth: true }
                ToolbarSearchField {
                    objectName: "networkSearch"
                    visible: root.model.showsSearch
                    text: root.model.query
                    prompt: root.model.searchPlaceholder
                    fieldWidth: 200
                    onEdited: text => root.model.setQuery(text)
                }
                Row {
                    visible: root.model.showsProgress
                    spacing: 6
                    BusyIndicator { running: root.model.showsProgress; width: 16; height: 16 }
                    ToneText {
                        objectName: "networkScanning"
                        text: root.model.progressText
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.caption
                    }
                }
                SquareButton {
                    objectName: "networkScan"
                    visible: !root.model.showsProgress
                    kind: SquareButtonStyle.Normal
                    text: root.model.scanButtonTitle
                    onClicked: root.model.scanNow()
                }
            }
            ToneText {
                objectName: "networkExplanation"
                Layout.fillWidth: true
                text: root.model.explanation
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            // Why the scan reads the neighbour table alone, while it sends no probes.
            ToneText {
                objectName: "networkProbingNote"
                visible: root.model.probingNote.length > 0
                Layout.fillWidth: true
                text: root.model.probingNote
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.AmberMark
                font.pixelSize: Fonts.callout
            }
        }
        Hairline { Layout.fillWidth: true }

        // The guide: nothing could be read though a way out is known.
        ColumnLayout {
            objectName: "networkGuide"
            visible: root.model.body === NetworkSectionModel.GuideBody
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            Layout.maximumWidth: 680
            spacing: 8
            ToneText {
                text: root.model.guideHeading
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.guideText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            Item { Layout.fillHeight: true }
        }

        // The empty state.
        Item {
            objectName: "networkEmpty"
            visible: root.model.body === NetworkSectionModel.EmptyBody
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: Math.min(460, parent.width - 40)
                spacing: 6
                ToneText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.emptyTitle
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                ToneText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.emptyDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }

        // The device list.
        ScrollView {
            objectName: "networkList"
            visible: root.model.body === NetworkSectionModel.ListBody
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width - 40
                x: 20
                spacing: 20
                onWidthChanged: root.model.setTableWidth(width)
                Component.onCompleted: root.model.setTableWidth(width)
                Item { Layout.preferredHeight: 0 }
                ColumnLayout {
                    visible: root.model.hasNew
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ToneText {
                            objectName: "networkNewTitle"
                            text: root.model.newTitle
                            textFormat: Text.PlainText
                            tone: Tone.AmberMark
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        ToneText {
                            Layout.fillWidth: true
                            text: root.model.newExplanation
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        SquareButton {
                            objectName: "networkMarkAllSeen"
                            kind: SquareButtonStyle.Normal
                            text: root.model.markAllSeenLabel
                            onClicked: root.model.markAllSeen()
                        }
                    }
                    DeviceTable { Layout.fillWidth: true; rowsModel: root.model.newRows; isNew: true }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Row {
                        spacing: 8
                        ToneText {
                            text: root.model.knownTitle
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        ToneText {
                            objectName: "networkKnownCount"
                            text: root.model.knownCount
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.body
                        }
                    }
                    DeviceTable { Layout.fillWidth: true; rowsModel: root.model.knownRows; isNew: false }
                    ToneText {
                        objectName: "networkKnownNote"
                        visible: root.model.knownNote.length > 0
                        text: root.model.knownNote
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
                ToneFill {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    tone: Tone.Elevated
                    outline: Tone.Hairline
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        ColumnLayout {
                            spacing: 2
                            ToneText {
                                text: root.model.notifyTitle
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                            }
                            ToneText {
                                objectName: "networkBlockedNote"
                                visible: root.model.notificationsBlocked
                                text: root.model.blockedNote
                                textFormat: Text.PlainText
                                tone: Tone.AmberMark
                                font.pixelSize: Fonts.caption
                            }
                        }
                        Item { Layout.fillWidth: true }
                        OnOffSwitch {
                            objectName: "networkNotify"
                            checked: root.model.notifyEnabled
                            label: root.model.notifyTitle
                            onToggled: on => root.model.setNotifyEnabled(on)
                        }
                    }
                }
                Item { Layout.preferredHeight: 0 }
            }
        }
    }
}
