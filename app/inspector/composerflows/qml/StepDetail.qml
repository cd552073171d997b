import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composerpanes

// Under an open step: the step's own checks and extractions with their remove buttons, the line
// that adds one, and what the step's record holds (check outcomes, saved values, the body).
ColumnLayout {
    id: root
    required property var model

    objectName: "stepDetail"
    spacing: 8

    component Label: ToneText {
        Layout.topMargin: 4
        textFormat: Text.PlainText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.letterSpacing: 0.5
        tone: Tone.Secondary
    }
    component RemovableRow: RowLayout {
        id: removable
        required property string text
        signal removed()
        Layout.fillWidth: true
        ToneText {
            Layout.fillWidth: true
            text: removable.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Fonts.monospace
            font.pixelSize: Fonts.body
            tone: Tone.Primary
        }
        ToolButton {
            objectName: "removeButton"
            implicitWidth: 20
            implicitHeight: 20
            onClicked: removable.removed()
            contentItem: ToneSymbol { name: "xmark"; size: 10; tone: Tone.Secondary }
            background: Item {}
        }
    }

    Hairline { Layout.fillWidth: true }
    Label { objectName: "stepDetailTitle"; Layout.topMargin: 0; text: root.model.title }

    Column {
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: root.model.checkRows
            delegate: RemovableRow {
                required property var model
                width: parent ? parent.width : 0
                objectName: "stepCheck"
                text: model.text
                onRemoved: root.model.removeCheck(model.key)
            }
        }
    }
    Column {
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: root.model.extractionRows
            delegate: RemovableRow {
                required property var model
                width: parent ? parent.width : 0
                objectName: "stepExtraction"
                text: model.text
                onRemoved: root.model.removeExtraction(model.key)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        BorderedField {
            objectName: "stepLineField"
            Layout.fillWidth: true
            text: root.model.line
            placeholder: root.model.placeholder
            onEdited: (typed) => root.model.line = typed
            onSubmitted: root.model.add()
        }
        SquareButton {
            objectName: "stepAddButton"
            kind: SquareButtonStyle.Normal
            text: root.model.addTitle
            enabled: root.model.addEnabled
            onClicked: root.model.add()
        }
        ToneText {
            objectName: "notUnderstood"
            visible: root.model.notUnderstood
            text: root.model.notUnderstoodText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Red
        }
    }

    Label { visible: root.model.outcomeRows.count > 0; text: root.model.checksLabel }
    Column {
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: root.model.outcomeRows
            delegate: CheckRow {
                required property var model
                width: parent ? parent.width : 0
                objectName: "stepOutcome"
                row: model
            }
        }
    }

    Label { visible: root.model.savedRows.count > 0; text: root.model.savedLabel }
    Column {
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: root.model.savedRows
            delegate: RowLayout {
                required property var model
                width: parent ? parent.width : 0
                objectName: "stepSaved"
                spacing: 0
                ToneText {
                    Layout.alignment: Qt.AlignTop
                    text: model.name
                    textFormat: Text.PlainText
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.body
                    tone: Tone.Accent
                }
                ToneText {
                    Layout.fillWidth: true
                    text: " = " + model.value
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.body
                    tone: Tone.Primary
                }
            }
        }
    }

    Label { visible: root.model.hasPreview; text: root.model.previewLabel }
    Rectangle {
        visible: root.model.hasPreview
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(220, preview.implicitHeight)
        color: "transparent"
        ToneFill {
            anchors.fill: parent
            tone: Tone.Well
            opacity: 0.5
        }
        CodeBlock {
            id: preview
            objectName: "stepPreview"
            anchors.fill: parent
            text: root.model.preview
        }
    }
}
