import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The Wi-Fi guard module's panel: the network in use with its security and the guard's stance
// there, the programs sending plain HTTP over it, a banner while notifications are off, then the
// trusted networks, each with a way to drop it.
ColumnLayout {
    id: root
    required property WifiGuardDetailModel model

    objectName: "wifiGuardDetail"
    spacing: 12

    // A saved verdict the filter did not take back: what stays as it was, and why.
    EdgeBanner {
        objectName: "keptNotice"
        visible: root.model.noticeShown
        Layout.fillWidth: true
        tone: root.model.noticeTone
        symbol: "exclamationmark.triangle"
        text: root.model.noticeText
    }

    RowsPlate {
        objectName: "networkPlate"
        Layout.fillWidth: true
        edgeTone: root.model.edgeTone
        RowChrome {
            RowLayout {
                spacing: 8
                Item {
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    Layout.alignment: Qt.AlignVCenter
                    ToneSymbol {
                        objectName: "networkSymbol"
                        anchors.centerIn: parent
                        name: root.model.symbol
                        size: Fonts.title3
                        tone: root.model.symbolTone
                        Accessible.ignored: true
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    // The gateway goes to the next line in a narrow pane rather than being cut.
                    Flow {
                        Layout.fillWidth: true
                        ToneText {
                            objectName: "networkTitle"
                            text: root.model.titleWords
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        ToneText {
                            objectName: "networkTitleValue"
                            text: root.model.titleValue
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            font.weight: Font.Medium
                        }
                    }
                    ToneText {
                        objectName: "networkStatus"
                        Layout.fillWidth: true
                        text: root.model.status
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
                SquareButton {
                    objectName: "networkButton"
                    visible: root.model.buttonShown
                    Layout.leftMargin: 8
                    kind: SquareButtonStyle.Normal
                    text: root.model.buttonTitle
                    onClicked: root.model.pressButton()
                }
            }
        }
        RowChrome {
            visible: root.model.securityShown
            ToneText {
                objectName: "networkSecurity"
                Layout.fillWidth: true
                text: root.model.security
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: root.model.securityTone
                font.pixelSize: Fonts.callout
            }
        }
        RowChrome {
            visible: root.model.idleShown
            RowLayout {
                spacing: 8
                ToneSymbol {
                    name: "checkmark"
                    size: Fonts.callout
                    tone: Tone.Accent
                    Accessible.ignored: true
                }
                ToneText {
                    objectName: "idleText"
                    Layout.fillWidth: true
                    text: root.model.idleText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        RowChrome {
            visible: root.model.untrusted
            RowLayout {
                spacing: 8
                OutlineTag {
                    objectName: "stanceTag"
                    visible: root.model.stanceTagShown
                    title: root.model.stanceTag
                    tone: root.model.stanceTagTone
                }
                ToneText {
                    objectName: "stanceText"
                    Layout.fillWidth: true
                    text: root.model.stanceText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        RowChrome {
            visible: root.model.untrusted && !root.model.offendersShown
            RowLayout {
                spacing: 8
                ToneSymbol {
                    name: "checkmark.shield"
                    size: Fonts.body
                    tone: Tone.Accent
                    Accessible.ignored: true
                }
                ToneText {
                    objectName: "noOffenders"
                    Layout.fillWidth: true
                    text: root.model.noOffendersText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        RowChrome {
            visible: root.model.offendersShown
            ColumnLayout {
                spacing: 6
                RowLayout {
                    spacing: 6
                    ToneSymbol {
                        name: "exclamationmark.triangle"
                        size: Fonts.body
                        tone: Tone.AmberMark
                        Accessible.ignored: true
                    }
                    ToneText {
                        objectName: "offendersHeading"
                        Layout.fillWidth: true
                        text: root.model.offendersHeading
                        textFormat: Text.PlainText
                        tone: Tone.AmberMark
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                }
                // In a pane too narrow for three columns each host goes under its program, on
                // the row's full width, rather than being cut to a few letters beside it.
                Item {
                    id: offenderGrid
                    readonly property bool stacked: width < 440
                    Layout.fillWidth: true
                    implicitHeight: offenderHeader.implicitHeight
                    RowLayout {
                        id: offenderHeader
                        objectName: "offendersHeader"
                        width: offenderGrid.width
                        spacing: 12
                        ToneText {
                            Layout.preferredWidth: 140
                            Layout.fillWidth: offenderGrid.stacked
                            text: root.model.appHeader
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.caption
                        }
                        ToneText {
                            visible: !offenderGrid.stacked
                            Layout.fillWidth: true
                            text: root.model.hostHeader
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.caption
                        }
                        ToneText {
                            text: root.model.timesHeader
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignRight
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.caption
                        }
                    }
                }
                // In a plain column: Qt 6.4's layouts can read a delegate a rebuilding Repeater has freed.
                Column {
                    id: offenderRows
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: root.model.offenders
                        delegate: GridLayout {
                            id: offender
                            required property string offenderId
                            required property string appName
                            required property string host
                            required property string times
                            objectName: "offender-" + offenderId
                            width: offenderRows.width
                            columns: offenderGrid.stacked ? 2 : 3
                            columnSpacing: 12
                            rowSpacing: 2
                            Accessible.role: Accessible.Row
                            Accessible.name: appName + " " + host + " " + times
                            RowLayout {
                                Layout.row: 0
                                Layout.column: 0
                                Layout.preferredWidth: 140
                                Layout.minimumWidth: 140
                                Layout.fillWidth: offenderGrid.stacked
                                spacing: 6
                                LetterTile {
                                    name: offender.appName
                                    size: 18
                                }
                                ToneText {
                                    Layout.fillWidth: true
                                    text: offender.appName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.callout
                                }
                            }
                            ToneText {
                                objectName: "offenderHost-" + offender.offenderId
                                Layout.row: offenderGrid.stacked ? 1 : 0
                                Layout.column: offenderGrid.stacked ? 0 : 1
                                Layout.columnSpan: offenderGrid.stacked ? 2 : 1
                                Layout.leftMargin: offenderGrid.stacked ? 24 : 0
                                Layout.fillWidth: true
                                text: offender.host
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                                font.family: Fonts.monospace
                            }
                            ToneText {
                                Layout.row: 0
                                Layout.column: offenderGrid.stacked ? 1 : 2
                                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                                text: offender.times
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignRight
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                                font.family: Fonts.monospace
                            }
                        }
                    }
                }
            }
        }
    }

    // The button sits under the banner: beside it a narrow pane leaves the sentence no room.
    ColumnLayout {
        objectName: "notificationsBanner"
        visible: root.model.bannerShown
        Layout.fillWidth: true
        spacing: 6
        EdgeBanner {
            Layout.fillWidth: true
            tone: Tone.AmberMark
            symbol: "bell.slash"
            text: root.model.bannerText
        }
        SquareButton {
            objectName: "openNotifications"
            kind: SquareButtonStyle.Normal
            text: root.model.bannerButton
            onClicked: root.model.openNotificationSettings()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        CapLabel { text: root.model.trustedTitle }
        RowsPlate {
            objectName: "trustedNetworks"
            Layout.fillWidth: true
            RowChrome {
                visible: !root.model.hasTrusted
                ToneText {
                    objectName: "trustedEmpty"
                    text: root.model.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
            Repeater {
                model: root.model.networks
                delegate: RowChrome {
                    id: networkRow
                    required property string networkId
                    required property string symbol
                    required property string titleWords
                    required property string titleValue
                    required property bool current
                    required property string untrustName
                    objectName: "trusted-" + networkId
                    RowLayout {
                        spacing: 8
                        ToneSymbol {
                            name: networkRow.symbol
                            size: Fonts.body
                            tone: Tone.Secondary
                            Accessible.ignored: true
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 0
                            ToneText {
                                text: networkRow.titleWords
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                            }
                            ToneText {
                                text: networkRow.titleValue
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                                font.family: Fonts.monospace
                            }
                            ToneText {
                                objectName: "currentWord-" + networkRow.networkId
                                visible: networkRow.current
                                leftPadding: 6
                                text: root.model.currentWord
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                            }
                        }
                        SquareButton {
                            objectName: "untrust-" + networkRow.networkId
                            Layout.leftMargin: 8
                            kind: SquareButtonStyle.Link
                            text: root.model.untrustTitle
                            Accessible.name: networkRow.untrustName
                            onClicked: root.model.untrust(networkRow.networkId)
                        }
                    }
                }
            }
        }
        ToneText {
            objectName: "trustedFootnote"
            Layout.fillWidth: true
            text: root.model.footnote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
    }
}
