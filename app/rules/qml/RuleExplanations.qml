import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The editor's explanation column: what the rule will do (and what is wrong with it), its
// specificity, and how it stands against the other rules that can meet it.
ColumnLayout {
    id: column
    required property RuleEditorModel model
    readonly property var t: RulesTexts.t
    spacing: 18

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        CapLabel {
            text: column.t.thisRuleWill
        }
        ToneTextEdit {
            objectName: "summarySentence"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: column.model.summarySentence
            textFormat: TextEdit.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.subheadline
        }
        RowLayout {
            visible: column.model.validationMessage.length > 0
            Layout.fillWidth: true
            spacing: 5
            ToneSymbol {
                Layout.alignment: Qt.AlignTop
                name: "exclamationmark.triangle"
                size: 14
                tone: Tone.Amber
            }
            ToneText {
                objectName: "validationMessage"
                Layout.fillWidth: true
                text: column.model.validationMessage
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Amber
                font.pixelSize: Fonts.body
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            CapLabel {
                text: column.t.specificity
            }
            Item {
                Layout.fillWidth: true
            }
            ToneText {
                objectName: "scoreText"
                text: column.model.scoreText
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.body
                font.family: Fonts.monospace
            }
        }
        SpecificityMeter {
            objectName: "editorMeter"
            Layout.fillWidth: true
            host: column.model.pipsHost
            port: column.model.pipsPort
            transport: column.model.pipsTransport
        }
        ToneText {
            Layout.fillWidth: true
            text: column.t.specificityCaption
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
        CapLabel {
            text: column.t.againstOthers
        }
        ToneText {
            objectName: "overlapCaption"
            visible: column.model.overlapState !== RuleEditorModel.OverlapList
            Layout.fillWidth: true
            text: column.model.overlapCaption
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
        HairlineBox {
            visible: column.model.overlapState === RuleEditorModel.OverlapList
            Layout.fillWidth: true
            padding: 0
            fill: true
            raised: false
            implicitWidth: 200
            Column {
                Repeater {
                    model: column.model.overlapRows
                    delegate: Column {
                        required property string key
                        required property int action
                        required property string hostText
                        required property string programText
                        required property int score
                        required property bool beats
                        required property int tagTone
                        required property string tag
                        required property string tooltip
                        required property string accessibilityLabel
                        required property bool first
                        required property int index
                        width: parent.width
                        Hairline {
                            visible: !first
                            width: parent.width
                        }
                        RowLayout {
                            objectName: "overlapRow" + index
                            width: parent.width
                            spacing: 8
                            Accessible.role: Accessible.StaticText
                            Accessible.name: accessibilityLabel
                            ToolTip.visible: rowHover.hovered
                            ToolTip.text: tooltip
                            ToolTip.delay: 600
                            HoverHandler {
                                id: rowHover
                            }
                            VerdictChip {
                                Layout.leftMargin: 10
                                verdict: action
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                Layout.bottomMargin: 6
                                spacing: 0
                                ToneText {
                                    Layout.fillWidth: true
                                    text: hostText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.caption
                                    font.family: Fonts.monospace
                                }
                                ToneText {
                                    Layout.fillWidth: true
                                    text: programText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.footnote
                                }
                            }
                            ToneText {
                                text: score
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                            }
                            ToneText {
                                objectName: "overlapTag"
                                Layout.preferredWidth: 40
                                Layout.rightMargin: 10
                                horizontalAlignment: Text.AlignRight
                                text: tag
                                textFormat: Text.PlainText
                                tone: tagTone
                                font.pixelSize: Fonts.caption
                            }
                        }
                    }
                }
            }
        }
        ToneText {
            objectName: "overlapMore"
            visible: column.model.overlapState === RuleEditorModel.OverlapList && column.model.overlapMore.length > 0
            Layout.fillWidth: true
            text: column.model.overlapMore
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
        ToneText {
            visible: column.model.overlapState === RuleEditorModel.OverlapList
            Layout.fillWidth: true
            text: column.model.overlapNote
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
    }
}
