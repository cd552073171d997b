import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Updates

// The update card: icon, title and detail, the trailing control (the two actions, "OK" or the
// percent), the note under a hairline, and the progress strip. `model` is the driver's card model.
ToneFill {
    id: card
    required property UpdateHUDModel model

    objectName: "updateHUD"
    width: 380
    implicitWidth: 380
    implicitHeight: column.implicitHeight
    height: implicitHeight
    tone: Tone.Surface
    border.width: 1
    outline: Tone.PlateHairline
    Accessible.role: Accessible.Grouping
    Accessible.name: card.model.accessibleText

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 13

            Item {
                implicitWidth: 32
                implicitHeight: 32
                ToneSymbol {
                    anchors.centerIn: parent
                    name: card.model.symbol
                    size: 26
                    tone: card.model.markTone
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ToneText {
                    objectName: "updateHUDTitle"
                    Layout.fillWidth: true
                    text: card.model.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                }
                ToneText {
                    objectName: "updateHUDDetail"
                    visible: card.model.hasDetail
                    Layout.fillWidth: true
                    text: card.model.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    // An error's reason is read whole; versions and counts fit in two lines.
                    maximumLineCount: card.model.isError ? 5 : 2
                    elide: Text.ElideRight
                    tone: Tone.Secondary
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.caption
                }
            }
            RowLayout {
                visible: card.model.trailing === 1
                spacing: 8
                SquareButton {
                    objectName: "updateHUDSecondary"
                    text: card.model.secondaryTitle
                    kind: SquareButtonStyle.Normal
                    onClicked: card.model.later()
                }
                SquareButton {
                    objectName: "updateHUDPrimary"
                    text: card.model.primaryTitle
                    kind: SquareButtonStyle.Primary
                    onClicked: card.model.install()
                }
            }
            SquareButton {
                objectName: "updateHUDDismiss"
                visible: card.model.trailing === 2
                text: card.model.dismissTitle
                kind: SquareButtonStyle.Normal
                onClicked: card.model.dismiss()
            }
            ToneText {
                objectName: "updateHUDPercent"
                visible: card.model.trailing === 3
                text: card.model.percentText
                textFormat: Text.PlainText
                tone: Tone.Accent
                font.family: Fonts.monospace
                font.pixelSize: Fonts.body
            }
        }

        ToneFill {
            visible: card.model.hasNote
            Layout.fillWidth: true
            implicitHeight: 1
            tone: Tone.Hairline
        }
        ToneText {
            objectName: "updateHUDNote"
            visible: card.model.hasNote
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 9
            Layout.bottomMargin: 11
            text: card.model.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.body
        }

        HUDProgressLine {
            Layout.fillWidth: true
            hasProgress: card.model.hasProgress
            progress: card.model.progress
            indeterminate: card.model.indeterminate
            failed: card.model.isError
            tone: card.model.markTone
        }
    }
}
