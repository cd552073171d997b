import QtQuick
import Corvane.Kit
import Corvane.Rules

// The signing identifier field with its suggestions of programs seen in the log: while it has
// the focus, up to 8 matching programs under it; the arrows move the highlight (wrapping), Return
// takes the highlighted one, Escape closes the list, a click takes a row.
Column {
    id: field
    required property RuleEditorModel model
    required property string prompt

    spacing: 0

    ToneFill {
        width: field.width
        implicitHeight: input.implicitHeight + 10
        tone: Tone.Well
        border.width: 1
        outline: Tone.Hairline

        ToneTextInput {
            id: input
            objectName: "identifierInput"
            x: 8
            width: parent.width - 16
            anchors.verticalCenter: parent.verticalCenter
            text: field.model.signingIdentifier
            clip: true
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
            font.family: Fonts.monospace
            Accessible.role: Accessible.EditableText
            Accessible.name: RulesTexts.t.identifierLabel
            onTextEdited: field.model.setSigningIdentifier(text)
            onActiveFocusChanged: field.model.setIdentifierFocused(activeFocus)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Down)
                    event.accepted = field.model.moveHighlight(1)
                else if (event.key === Qt.Key_Up)
                    event.accepted = field.model.moveHighlight(-1)
                else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                    event.accepted = field.model.pickHighlighted()
                else if (event.key === Qt.Key_Escape) {
                    event.accepted = field.model.closeSuggestions()
                    if (event.accepted)
                        input.focus = false
                }
            }
            Connections {
                target: field.model
                function onChanged() {
                    if (!field.model.identifierFocused && input.activeFocus)
                        input.focus = false
                }
            }
        }
        ToneText {
            anchors.fill: input
            visible: input.text.length === 0
            text: field.prompt
            textFormat: Text.PlainText
            elide: Text.ElideRight
            tone: Tone.Tertiary
            font: input.font
        }
    }
    ToneFill {
        objectName: "suggestionList"
        visible: field.model.showsSuggestions
        width: field.width
        height: visible ? list.implicitHeight + 2 : 0
        tone: Tone.Surface
        border.width: 1
        outline: Tone.Hairline
        Column {
            id: list
            x: 1
            y: 1
            width: parent.width - 2
            Repeater {
                model: field.model.suggestions
                delegate: ToneFill {
                    required property string key
                    required property string name
                    required property string identifierText
                    required property bool highlighted
                    required property int fill
                    required property int index
                    objectName: "suggestion" + index
                    width: list.width
                    implicitHeight: suggestionRow.implicitHeight + 10
                    tone: fill
                    Row {
                        id: suggestionRow
                        x: 8
                        width: parent.width - 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ToneText {
                            id: nameText
                            text: name
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                        }
                        ToneText {
                            width: Math.max(0, suggestionRow.width - nameText.implicitWidth - 18)
                            anchors.baseline: nameText.baseline
                            horizontalAlignment: Text.AlignRight
                            text: identifierText
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.footnote
                            font.family: Fonts.monospace
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: field.model.pick(key)
                    }
                }
            }
        }
    }
}
