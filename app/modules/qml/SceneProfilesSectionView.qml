import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The Profiles section: its heading, then in a scroll area what is in effect now (with the offer to
// save it), the save form while open, the table of saved profiles (a row's details when opened),
// what profiles leave alone and the footer; the confirmations over everything. The table's widths
// come from the model's layout, which follows the width reported here.
ToneFill {
    id: root
    required property SceneProfilesSectionModel model

    objectName: "sceneProfilesSection"
    tone: Tone.Background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 8
            SectionTitle {
                objectName: "profilesHeading"
                title: root.model.title
                detail: root.model.savedCount
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.intro
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
        Hairline { Layout.fillWidth: true }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: blocks.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            onWidthChanged: root.model.reportWidth(width)
            Component.onCompleted: root.model.reportWidth(width)

            ColumnLayout {
                id: blocks
                x: 20
                y: 20
                width: Math.min(scroller.width, 1000) - 40
                spacing: 20

                // In effect now.
                HairlineBox {
                    objectName: "nowPanel"
                    Layout.fillWidth: true
                    padding: 0
                    fill: false
                    raised: true
                    implicitHeight: nowColumn.implicitHeight
                    Accessible.name: root.model.nowHeading
                    Column {
                        id: nowColumn
                        width: blocks.width
                        RowLayout {
                            width: parent.width
                            spacing: 14
                            Item {
                                Layout.alignment: Qt.AlignTop
                                Layout.margins: 16
                                Layout.rightMargin: 0
                                implicitWidth: 48
                                implicitHeight: 48
                                ToneFill {
                                    anchors.fill: parent
                                    tone: Tone.Well
                                    border.width: 1
                                    outline: Tone.Hairline
                                }
                                ToneSymbol {
                                    anchors.centerIn: parent
                                    name: root.model.nowSymbol
                                    size: 24
                                    tone: root.model.nowTone
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 16
                                Layout.bottomMargin: 16
                                spacing: 4
                                PlateCaption { text: root.model.nowHeading }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 10
                                    ToneText {
                                        objectName: "nowTitle"
                                        Layout.maximumWidth: blocks.width - 260
                                        text: root.model.nowTitle
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.title3
                                        font.weight: Font.Medium
                                    }
                                    VerdictTag {
                                        verdict: root.model.nowStanceVerdict
                                        title: root.model.nowStance
                                    }
                                }
                                ToneText {
                                    objectName: "nowSummary"
                                    Layout.fillWidth: true
                                    text: root.model.nowSummary
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.callout
                                }
                                ToneText {
                                    objectName: "nowNote"
                                    visible: text.length > 0
                                    Layout.fillWidth: true
                                    text: root.model.nowNote
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.callout
                                }
                            }
                            SquareButton {
                                objectName: "saveOffer"
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 16
                                Layout.rightMargin: 16
                                Layout.leftMargin: 12
                                visible: !root.model.saving
                                kind: root.model.saveOfferProminent ? SquareButtonStyle.Primary
                                                                    : SquareButtonStyle.Normal
                                text: root.model.saveOffer
                                onClicked: root.model.openSave()
                            }
                        }
                        ToneFill {
                            objectName: "networkLockStrip"
                            visible: root.model.networkLockOn
                            width: parent.width
                            height: visible ? lockRow.implicitHeight + 20 : 0
                            tone: Tone.RedTint
                            ToneFill { width: parent.width; height: 1; tone: Tone.Hairline }
                            RowLayout {
                                id: lockRow
                                x: 16
                                y: 10
                                width: parent.width - 32
                                spacing: 8
                                ToneSymbol {
                                    Layout.alignment: Qt.AlignTop
                                    name: "lock.fill"
                                    size: 13
                                    tone: Tone.Red
                                    Accessible.ignored: true
                                }
                                ToneText {
                                    Layout.fillWidth: true
                                    text: root.model.networkLockText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    tone: Tone.Red
                                    font.pixelSize: Fonts.callout
                                }
                            }
                        }
                    }
                    ToneFill {
                        visible: !root.model.nowCustom
                        width: 3
                        height: parent.height
                        tone: Tone.Accent
                    }
                }

                // The save form.
                HairlineBox {
                    objectName: "saveForm"
                    visible: root.model.saving
                    Layout.fillWidth: true
                    padding: 16
                    fill: false
                    raised: false
                    ColumnLayout {
                        width: blocks.width - 32
                        spacing: 14
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            ToneText {
                                text: root.model.saveFormTitle
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                            }
                            ToneText {
                                Layout.fillWidth: true
                                text: root.model.saveFormNote
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.callout
                            }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 16
                            TextField {
                                id: saveField
                                objectName: "saveName"
                                width: Math.min(220, blocks.width - 32)
                                placeholderText: root.model.savePlaceholder
                                text: root.model.saveName
                                font.pixelSize: Fonts.callout
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 5
                                bottomPadding: 5
                                color: primaryInk.color
                                Accessible.name: root.model.renameLabel
                                background: ToneFill {
                                    tone: Tone.Elevated
                                    border.width: 1
                                    outline: Tone.Hairline
                                }
                                onTextEdited: root.model.saveName = text
                                onAccepted: root.model.save()
                                Keys.onEscapePressed: root.model.cancelSave()
                                onVisibleChanged: if (visible) forceActiveFocus()
                            }
                            ProfileSymbolPicker {
                                objectName: "saveSymbols"
                                choices: root.model.symbolChoices
                                selection: root.model.saveSymbol
                                label: root.model.symbolLabel
                                onPicked: (symbol) => root.model.saveSymbol = symbol
                            }
                        }
                        RowLayout {
                            spacing: 8
                            SquareButton {
                                objectName: "saveConfirm"
                                kind: SquareButtonStyle.Primary
                                text: root.model.saveTitle
                                onClicked: root.model.save()
                            }
                            SquareButton {
                                objectName: "saveCancel"
                                kind: SquareButtonStyle.Normal
                                text: root.model.cancelButton
                                onClicked: root.model.cancelSave()
                            }
                        }
                    }
                    ToneFill { width: 3; height: parent.height; tone: Tone.Accent }
                }

                // The saved profiles.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        ToneText {
                            Layout.fillWidth: true
                            text: root.model.savedTitle
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        RowLayout {
                            objectName: "differsLegend"
                            visible: profileRows.count > 0
                            spacing: 6
                            Accessible.name: root.model.legendText
                            ToneFill {
                                Layout.alignment: Qt.AlignBottom
                                Layout.bottomMargin: 3
                                width: 14
                                height: 2
                                tone: Tone.Tertiary
                            }
                            ToneText {
                                text: root.model.legendText
                                textFormat: Text.PlainText
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.caption
                            }
                        }
                    }
                    HairlineBox {
                        objectName: "profilesEmpty"
                        visible: profileRows.count === 0
                        Layout.fillWidth: true
                        padding: 16
                        fill: false
                        raised: false
                        ColumnLayout {
                            width: blocks.width - 32
                            spacing: 6
                            ToneText {
                                text: root.model.emptyTitle
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                            }
                            ToneText {
                                Layout.fillWidth: true
                                text: root.model.emptyText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.callout
                            }
                        }
                    }
                    HairlineBox {
                        objectName: "profileTable"
                        visible: profileRows.count > 0
                        Layout.fillWidth: true
                        padding: 0
                        fill: false
                        raised: false
                        Column {
                            id: table
                            width: blocks.width
                            // The header line, with the rows' widths.
                            RowLayout {
                                x: 14
                                width: parent.width - 28
                                height: 28
                                spacing: root.model.columnSpacing
                                Accessible.ignored: true
                                PlateHeaderText {
                                    Layout.minimumWidth: root.model.profileMinimum
                                    text: root.model.columnTitles[0]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.stanceWidth
                                    text: root.model.columnTitles[1]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.moduleWidth
                                    text: root.model.columnTitles[2]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.moduleWidth
                                    text: root.model.columnTitles[3]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.budgetWidth
                                    text: root.model.columnTitles[4]
                                }
                                PlateHeaderText {
                                    visible: root.model.showsPrompt
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.promptWidth
                                    text: root.model.showsPrompt ? root.model.columnTitles[5] : ""
                                }
                                Item { Layout.preferredWidth: root.model.actionWidth; height: 1 }
                                Item { Layout.preferredWidth: root.model.chevronWidth; height: 1 }
                            }
                            Repeater {
                                id: profileRows
                                model: root.model.rows
                                delegate: ProfileTableRow {
                                    section: root.model
                                    width: table.width
                                }
                            }
                        }
                    }
                }

                // What profiles never touch.
                HairlineBox {
                    objectName: "profilesLeaveAlone"
                    Layout.fillWidth: true
                    padding: 14
                    fill: false
                    raised: false
                    ColumnLayout {
                        width: blocks.width - 28
                        spacing: 6
                        PlateCaption { text: root.model.noteTitle }
                        ToneText {
                            Layout.fillWidth: true
                            text: root.model.noteText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ToneText {
                        Layout.fillWidth: true
                        text: root.model.footerText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.caption
                    }
                    SquareButton {
                        objectName: "restoreDefaults"
                        Layout.leftMargin: 12
                        kind: SquareButtonStyle.Link
                        text: root.model.restoreTitle
                        onClicked: root.model.askRestore()
                    }
                }
            }
        }
    }

    ConfirmPanel {
        objectName: "profileConfirmation"
        anchors.fill: parent
        visible: root.model.confirming
        destructive: root.model.confirmDestructive
        title: root.model.confirmTitle
        message: root.model.confirmMessage
        confirmTitle: root.model.confirmButton
        cancelTitle: root.model.cancelButton
        onConfirmed: root.model.confirm()
        onCancelled: root.model.cancelConfirmation()
    }

    ToneColor { id: primaryInk; tone: Tone.Primary }
}
