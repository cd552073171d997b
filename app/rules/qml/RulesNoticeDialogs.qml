import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The alert of a rules action's notice and the Replace / Merge / Cancel confirmation of a waiting
// import, both modal over the window; Escape counts as OK and Cancel.
Item {
    id: root
    required property RulesActionsModel model

    Popup {
        id: notice
        objectName: "rulesNoticeDialog"
        readonly property string title: root.model.noticeTitle
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 3 : 0
        width: 400
        modal: true
        visible: root.model.showsNotice
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.model.showsNotice) root.model.dismissNotice()
        padding: 18
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 10
            ToneText {
                Layout.fillWidth: true
                text: notice.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
            }
            ToneText {
                objectName: "rulesNoticeMessage"
                Layout.fillWidth: true
                text: root.model.noticeMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            SquareButton {
                objectName: "rulesNoticeOK"
                Layout.alignment: Qt.AlignRight
                text: root.model.noticeButtonTitle
                kind: SquareButtonStyle.Primary
                onClicked: root.model.dismissNotice()
            }
        }
    }

    Popup {
        id: confirmation
        objectName: "rulesImportDialog"
        readonly property string title: root.model.confirmationTitle
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 3 : 0
        width: 440
        modal: true
        visible: root.model.showsConfirmation && !root.model.showsNotice
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.model.showsConfirmation) root.model.cancelImport()
        padding: 18
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 10
            ToneText {
                Layout.fillWidth: true
                text: confirmation.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
            }
            ToneText {
                objectName: "rulesImportMessage"
                Layout.fillWidth: true
                text: root.model.confirmationMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                SquareButton {
                    objectName: "rulesImportCancel"
                    text: root.model.cancelTitle
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.cancelImport()
                }
                SquareButton {
                    objectName: "rulesImportMerge"
                    text: root.model.mergeTitle
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.confirmImport(true)
                }
                SquareButton {
                    objectName: "rulesImportReplace"
                    text: root.model.replaceTitle
                    kind: SquareButtonStyle.Destructive
                    onClicked: root.model.confirmImport(false)
                }
            }
        }
    }
}
