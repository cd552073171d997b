import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The Checks tab: the draft's checks, a line to add one, the values saved for the next request,
// a line to add one, and the paths they may read.
Flickable {
    id: editor
    required property var model

    clip: true
    contentHeight: column.implicitHeight + 12
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        x: 14
        width: editor.width - 28
        spacing: 8

        ComposerSectionLabel {
            Layout.topMargin: 10
            label: editor.model.checksTitle
        }
        Column {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: editor.model.checks
                delegate: RowLayout {
                    id: checkRow
                    required property string key
                    required property string subject
                    required property int opIndex
                    required property string expected
                    required property bool on
                    required property bool showsExpected
                    required property bool showsMs
                    required property int index
                    objectName: "checkRow_" + index
                    width: parent.width
                    spacing: 8
                    ComposerCheckBox {
                        objectName: "checkEnabled"
                        checked: checkRow.on
                        onToggled: (on) => editor.model.setCheckEnabled(checkRow.key, on)
                    }
                    BorderedField {
                        objectName: "checkSubject"
                        Layout.preferredWidth: 220
                        text: checkRow.subject
                        placeholder: editor.model.subjectPlaceholder
                        onEdited: (t) => editor.model.setCheckSubject(checkRow.key, t)
                    }
                    ComposerPicker {
                        objectName: "checkOperator"
                        Layout.preferredWidth: 96
                        choices: editor.model.operatorChoices
                        choice: checkRow.opIndex
                        onChosen: (index) => editor.model.chooseCheckOperator(checkRow.key, index)
                    }
                    BorderedField {
                        objectName: "checkExpected"
                        visible: checkRow.showsExpected
                        Layout.fillWidth: true
                        text: checkRow.expected
                        placeholder: editor.model.expectedPlaceholder
                        onEdited: (t) => editor.model.setCheckExpected(checkRow.key, t)
                    }
                    ToneText {
                        objectName: "checkMs"
                        visible: checkRow.showsMs
                        text: editor.model.msTitle
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                    Item { Layout.fillWidth: !checkRow.showsExpected }
                    RemoveButton {
                        objectName: "checkRemove"
                        help: editor.model.removeHelp
                        onClicked: editor.model.removeCheck(checkRow.key)
                    }
                }
            }
        }
        EntryRow {
            objectName: "checkEntry"
            line: editor.model.checkLine
            placeholder: editor.model.checkPlaceholder
            addEnabled: editor.model.checkAddEnabled
            error: editor.model.checkError
            onLineEdited: (t) => editor.model.setCheckLine(t)
            onAdd: editor.model.addCheck()
        }
        ComposerSectionLabel {
            Layout.topMargin: 14
            label: editor.model.extractionsTitle
        }
        Column {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: editor.model.extractions
                delegate: RowLayout {
                    id: extractionRow
                    required property string key
                    required property string name
                    required property string source
                    required property bool on
                    required property int index
                    objectName: "extractionRow_" + index
                    width: parent.width
                    spacing: 8
                    ComposerCheckBox {
                        objectName: "extractionEnabled"
                        checked: extractionRow.on
                        onToggled: (on) => editor.model.setExtractionEnabled(extractionRow.key, on)
                    }
                    BorderedField {
                        objectName: "extractionName"
                        Layout.preferredWidth: 150
                        text: extractionRow.name
                        placeholder: editor.model.namePlaceholder
                        onEdited: (t) => editor.model.setExtractionName(extractionRow.key, t)
                    }
                    ToneText {
                        text: editor.model.equalsTitle
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                    BorderedField {
                        objectName: "extractionSource"
                        Layout.fillWidth: true
                        text: extractionRow.source
                        placeholder: editor.model.sourcePlaceholder
                        onEdited: (t) => editor.model.setExtractionSource(extractionRow.key, t)
                    }
                    RemoveButton {
                        objectName: "extractionRemove"
                        help: editor.model.removeHelp
                        onClicked: editor.model.removeExtraction(extractionRow.key)
                    }
                }
            }
        }
        EntryRow {
            objectName: "extractionEntry"
            line: editor.model.extractionLine
            placeholder: editor.model.extractionPlaceholder
            addEnabled: editor.model.extractionAddEnabled
            error: editor.model.extractionError
            onLineEdited: (t) => editor.model.setExtractionLine(t)
            onAdd: editor.model.addExtraction()
        }
        ToneText {
            objectName: "checksHelp"
            Layout.topMargin: 6
            Layout.fillWidth: true
            text: editor.model.helpText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }

    component EntryRow: RowLayout {
        id: entry
        required property string line
        required property string placeholder
        required property bool addEnabled
        required property bool error
        signal lineEdited(string text)
        signal add()
        Layout.fillWidth: true
        spacing: 8
        BorderedField {
            objectName: entry.objectName + "Field"
            Layout.fillWidth: true
            text: entry.line
            placeholder: entry.placeholder
            onEdited: (t) => entry.lineEdited(t)
            onSubmitted: entry.add()
        }
        SquareButton {
            objectName: entry.objectName + "Add"
            kind: SquareButtonStyle.Normal
            text: editor.model.addTitle
            enabled: entry.addEnabled
            onClicked: entry.add()
        }
        ToneText {
            objectName: entry.objectName + "Error"
            visible: entry.error
            text: editor.model.errorText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Red
        }
    }
}
