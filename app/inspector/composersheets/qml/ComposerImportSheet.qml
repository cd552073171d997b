import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The import sheet's content: a curl command to open as a new request, a collection file to add
// as a new collection, the name of the last collection imported in green and the last failure in
// red, and where else requests come from.
Item {
    id: sheet
    required property var model

    Column {
        id: column
        x: 16
        y: 16
        width: sheet.width - 32
        spacing: 12

        ComposerSectionLabel {
            label: sheet.model.curlHeading
        }
        CodeEditor {
            id: command
            objectName: "importCommand"
            width: parent.width
            height: 170
            text: sheet.model.command
            label: sheet.model.curlHeading
            onEdited: (t) => sheet.model.command = t
            ToneFill {
                anchors.fill: parent
                border.width: 1
                outline: Tone.Hairline
            }
        }
        Item {
            width: parent.width
            height: Math.max(curlCaption.implicitHeight, open.implicitHeight)
            ToneText {
                id: curlCaption
                width: parent.width - open.width - 16
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model.curlCaption
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            SquareButton {
                id: open
                objectName: "importOpenButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: SquareButtonStyle.Primary
                text: sheet.model.openTitle
                enabled: sheet.model.canOpen
                onClicked: sheet.model.openAsRequest()
            }
        }
        Item {
            width: parent.width
            height: 13
            Hairline {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
            }
        }
        ComposerSectionLabel {
            label: sheet.model.fileHeading
        }
        Item {
            width: parent.width
            height: Math.max(fileCaption.implicitHeight, choose.implicitHeight)
            ToneText {
                id: fileCaption
                width: parent.width - choose.width - 16
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model.fileCaption
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            SquareButton {
                id: choose
                objectName: "importChooseButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: SquareButtonStyle.Normal
                text: sheet.model.chooseTitle
                onClicked: sheet.model.chooseFile()
            }
        }
        Row {
            visible: sheet.model.importedShown
            width: parent.width
            spacing: 6
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle"
                size: 14
                tone: Tone.Success
            }
            ToneText {
                objectName: "importImported"
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model.importedText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Fonts.body
                tone: Tone.Success
            }
        }
        Row {
            visible: sheet.model.errorShown
            width: parent.width
            spacing: 6
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle"
                size: 14
                tone: Tone.Red
            }
            ToneText {
                objectName: "importError"
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model.errorText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Fonts.body
                tone: Tone.Red
            }
        }
        ToneText {
            width: parent.width
            text: sheet.model.alsoCaption
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
}
