import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The column beside a response: every check of the send with its result, and the values saved
// for the next request.
ToneFill {
    id: checks
    required property var model

    objectName: "composerChecksColumn"
    tone: Tone.Surface

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            x: 12
            y: 12
            width: checks.width - 24
            spacing: 8
            ComposerSectionLabel {
                label: checks.model.checksHeading
            }
            ToneText {
                objectName: "checksEmpty"
                width: parent.width
                visible: checks.model.checkRows.length === 0
                text: checks.model.noChecksText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            Repeater {
                model: checks.model.checkRows
                delegate: CheckRow {
                    required property var modelData
                    width: column.width
                    row: modelData
                }
            }
            Item {
                width: 1
                height: 8
                visible: checks.model.savedRows.length > 0
            }
            ComposerSectionLabel {
                visible: checks.model.savedRows.length > 0
                label: checks.model.savedHeading
            }
            Repeater {
                model: checks.model.savedRows
                delegate: Row {
                    id: pair
                    required property var modelData
                    width: column.width
                    ToneText {
                        id: pairName
                        text: pair.modelData.name
                        textFormat: Text.PlainText
                        font: Fonts.fixedBody
                        tone: Tone.ComposerAccent
                    }
                    ToneTextEdit {
                        width: pair.width - pairName.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        text: pair.modelData.rest
                        font: Fonts.fixedBody
                        tone: Tone.Primary
                    }
                }
            }
        }
    }
}
