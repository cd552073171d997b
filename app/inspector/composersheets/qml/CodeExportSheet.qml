import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The code export sheet's content: the language tabs, the code, the note on where the secret is
// read from, and the options row with "Keep {{variables}}", "Include secret" and "Copy".
Item {
    id: sheet
    required property var model

    Item {
        id: tabsRow
        objectName: "codeLanguageRow"
        width: parent.width
        height: languageTabs.implicitHeight + 4
        ComposerTabStrip {
            id: languageTabs
            objectName: "codeLanguageTabs"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            tabs: sheet.model.languages
            selection: sheet.model.language
            onPicked: (tab) => sheet.model.selectLanguage(tab)
        }
    }
    Hairline {
        id: topLine
        anchors.top: tabsRow.bottom
        width: parent.width
    }
    CodeBlock {
        objectName: "codeExportCode"
        anchors.top: topLine.bottom
        anchors.bottom: note.top
        width: parent.width
        text: sheet.model.code
    }
    ToneFill {
        id: note
        objectName: "codeExportNote"
        anchors.bottom: bottomLine.top
        width: parent.width
        visible: sheet.model.showsNote
        height: visible ? noteText.implicitHeight + 12 : 0
        tone: Tone.Raised
        ToneTextEdit {
            id: noteText
            x: 12
            y: 6
            width: parent.width - 24
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: sheet.model.note
            textFormat: TextEdit.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
    Hairline {
        id: bottomLine
        anchors.bottom: options.top
        width: parent.width
    }
    Item {
        id: options
        objectName: "codeExportOptions"
        anchors.bottom: parent.bottom
        width: parent.width
        height: copyButton.implicitHeight + 24

        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            SheetOption {
                objectName: "codeKeepVariables"
                title: sheet.model.keepTitle
                help: sheet.model.keepHelp
                checked: sheet.model.keepVariables
                onToggled: (on) => sheet.model.keepVariables = on
            }
            SheetOption {
                objectName: "codeIncludeSecret"
                visible: sheet.model.showsIncludeSecret
                title: sheet.model.includeTitle
                help: sheet.model.includeHelp
                checked: sheet.model.includeSecrets
                onToggled: (on) => sheet.model.includeSecrets = on
            }
        }
        SquareButton {
            id: copyButton
            objectName: "codeCopyButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            kind: SquareButtonStyle.Primary
            enabled: sheet.model.canCopy
            text: sheet.model.copyTitle
            onClicked: sheet.model.copy()
        }
    }

    // A checkbox with its title, both clickable, and its help on hover.
    component SheetOption: Item {
        id: option
        required property string title
        required property string help
        required property bool checked
        signal toggled(bool on)
        implicitWidth: optionRow.implicitWidth
        implicitHeight: optionRow.implicitHeight
        width: implicitWidth
        height: implicitHeight
        Row {
            id: optionRow
            spacing: 6
            ComposerCheckBox {
                anchors.verticalCenter: parent.verticalCenter
                checked: option.checked
                label: option.title
                onToggled: (on) => option.toggled(on)
            }
            ToneText {
                anchors.verticalCenter: parent.verticalCenter
                text: option.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Primary
            }
        }
        MouseArea {
            id: optionArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: option.toggled(!option.checked)
        }
        ToolTip.visible: optionArea.containsMouse
        ToolTip.delay: 600
        ToolTip.text: option.help
    }
}
