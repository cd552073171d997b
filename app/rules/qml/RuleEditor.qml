import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The rule editor: the form (action, program, remote end, lifetime) on the left, the running
// explanation of the draft on the right, Delete, Cancel and Add Rule or Save below.
ToneFill {
    id: editor
    required property RuleEditorModel model
    readonly property var t: RulesTexts.t
    readonly property var tints: [accentInk.color]

    tone: Tone.Raised
    border.width: 1
    outline: Tone.Hairline

    function options(list) {
        return list.map(option => ({ value: option.value, title: option.title, tone: Tone.Accent }))
    }

    // While the identifier field lists programs, Return and Escape are the list's.
    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: !editor.model.showsSuggestions
        onActivated: editor.model.cancel()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        enabled: editor.model.canSave && !editor.model.showsSuggestions
        onActivated: editor.model.save()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10
            ToneText {
                objectName: "editorTitle"
                text: editor.model.title
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.title2
                font.weight: Font.Medium
            }
            Item {
                Layout.fillWidth: true
            }
            ToneText {
                text: editor.t.enabled
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            OnOffSwitch {
                objectName: "editorEnabled"
                checked: editor.model.enabled
                large: true
                label: editor.t.enabled
                onToggled: on => editor.model.setEnabled(on)
            }
        }
        Hairline {
            Layout.fillWidth: true
        }

        // Body.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 400
                contentWidth: availableWidth
                clip: true

                ColumnLayout {
                    width: parent.width
                    spacing: 0

                    EditorSection {
                        title: editor.t.action
                        Layout.fillWidth: true
                        VerdictSegments {
                            objectName: "actionSegments"
                            label: editor.t.action
                            selection: editor.model.action
                            order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny]
                            large: true
                            onPicked: verdict => {
                                editor.model.setAction(verdict)
                                selection = Qt.binding(() => editor.model.action)
                            }
                        }
                    }
                    Hairline {
                        Layout.fillWidth: true
                    }
                    EditorSection {
                        title: editor.t.app
                        Layout.fillWidth: true
                        GridLayout {
                            columns: 2
                            columnSpacing: 12
                            rowSpacing: 9
                            Layout.fillWidth: true
                            EditorLabel { text: editor.t.matchBy }
                            FlatSegmented {
                                objectName: "appKindSegments"
                                label: editor.t.matchBy
                                options: editor.options(editor.model.appKindOptions)
                                selection: editor.model.appKind
                                onPicked: value => {
                                    editor.model.setAppKind(value)
                                    selection = Qt.binding(() => editor.model.appKind)
                                }
                            }
                            EditorLabel { text: editor.t.app; visible: editor.model.appKind === RuleEditorModel.SignedByApp }
                            AppIdentifierField {
                                objectName: "appIdentifierField"
                                visible: editor.model.appKind === RuleEditorModel.SignedByApp
                                Layout.fillWidth: true
                                model: editor.model
                                prompt: editor.t.appPrompt
                            }
                            EditorLabel { text: ""; visible: editor.model.appKind === RuleEditorModel.SignedByApp && editor.model.seenAppsEmpty }
                            EditorCaption {
                                objectName: "appCaption"
                                visible: editor.model.appKind === RuleEditorModel.SignedByApp && editor.model.seenAppsEmpty
                                text: editor.t.appCaption
                            }
                            EditorLabel { text: editor.t.teamId; visible: editor.model.appKind === RuleEditorModel.SignedByApp }
                            WellField {
                                objectName: "teamField"
                                visible: editor.model.appKind === RuleEditorModel.SignedByApp
                                Layout.fillWidth: true
                                label: editor.t.teamLabel
                                prompt: editor.t.teamPrompt
                                text: editor.model.teamIdentifier
                                mono: true
                                onEdited: value => editor.model.setTeamIdentifier(value)
                            }
                            EditorLabel { text: editor.t.prefix; visible: editor.model.appKind === RuleEditorModel.SignedPrefixApp }
                            WellField {
                                objectName: "prefixField"
                                visible: editor.model.appKind === RuleEditorModel.SignedPrefixApp
                                Layout.fillWidth: true
                                label: editor.t.prefixLabel
                                prompt: editor.t.prefixPrompt
                                text: editor.model.signingIdentifier
                                mono: true
                                onEdited: value => editor.model.setSigningIdentifier(value)
                            }
                            EditorLabel { text: ""; visible: editor.model.appKind === RuleEditorModel.SignedPrefixApp }
                            EditorCaption { visible: editor.model.appKind === RuleEditorModel.SignedPrefixApp; text: editor.t.prefixCaption }
                            EditorLabel { text: editor.t.path; visible: editor.model.appKind === RuleEditorModel.PathApp }
                            WellField {
                                objectName: "pathField"
                                visible: editor.model.appKind === RuleEditorModel.PathApp
                                Layout.fillWidth: true
                                label: editor.t.pathLabel
                                prompt: editor.t.pathPrompt
                                text: editor.model.path
                                mono: true
                                onEdited: value => editor.model.setPath(value)
                            }
                            EditorLabel { text: ""; visible: editor.model.appKind === RuleEditorModel.AnyApp }
                            EditorCaption { visible: editor.model.appKind === RuleEditorModel.AnyApp; text: editor.t.anyAppCaption }
                        }
                    }
                    Hairline {
                        Layout.fillWidth: true
                    }
                    EditorSection {
                        title: editor.t.remote
                        Layout.fillWidth: true
                        GridLayout {
                            columns: 2
                            columnSpacing: 12
                            rowSpacing: 9
                            Layout.fillWidth: true
                            EditorLabel { text: editor.t.host }
                            FlatSegmented {
                                objectName: "hostKindSegments"
                                label: editor.t.host
                                options: editor.options(editor.model.hostKindOptions)
                                selection: editor.model.hostKind
                                onPicked: value => {
                                    editor.model.setHostKind(value)
                                    selection = Qt.binding(() => editor.model.hostKind)
                                }
                            }
                            EditorLabel { text: editor.model.hostLabel; visible: editor.model.hostKind !== RuleEditorModel.AnyHost }
                            WellField {
                                objectName: "hostField"
                                visible: editor.model.hostKind !== RuleEditorModel.AnyHost
                                Layout.fillWidth: true
                                label: editor.model.hostLabel
                                prompt: editor.model.hostPlaceholder
                                text: editor.model.hostValue
                                mono: true
                                onEdited: value => editor.model.setHostValue(value)
                            }
                            EditorLabel { text: editor.t.port }
                            RowLayout {
                                spacing: 10
                                OnOffSwitch {
                                    objectName: "portSwitch"
                                    checked: editor.model.portEnabled
                                    label: editor.t.limitToPort
                                    onToggled: on => editor.model.setPortEnabled(on)
                                }
                                WellField {
                                    objectName: "portField"
                                    visible: editor.model.portEnabled
                                    Layout.preferredWidth: 90
                                    label: editor.t.port
                                    prompt: editor.t.portPrompt
                                    text: editor.model.portText
                                    mono: true
                                    onEdited: value => {
                                        editor.model.setPortText(value)
                                        text = Qt.binding(() => editor.model.portText)
                                    }
                                }
                                ToneText {
                                    visible: !editor.model.portEnabled
                                    text: editor.t.anyPort
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.body
                                }
                            }
                            EditorLabel { text: editor.t.protocol }
                            FlatSegmented {
                                objectName: "transportSegments"
                                label: editor.t.protocol
                                options: editor.options(editor.model.transportOptions)
                                selection: editor.model.transport
                                onPicked: value => {
                                    editor.model.setTransport(value)
                                    selection = Qt.binding(() => editor.model.transport)
                                }
                            }
                        }
                    }
                    Hairline {
                        Layout.fillWidth: true
                    }
                    EditorSection {
                        title: editor.t.lifetime
                        Layout.fillWidth: true
                        GridLayout {
                            columns: 2
                            columnSpacing: 12
                            rowSpacing: 9
                            Layout.fillWidth: true
                            EditorLabel { text: editor.t.expires }
                            RowLayout {
                                spacing: 10
                                OnOffSwitch {
                                    objectName: "expiresSwitch"
                                    checked: editor.model.expires
                                    label: editor.t.expires
                                    onToggled: on => editor.model.setExpires(on)
                                }
                                WellField {
                                    objectName: "expiresField"
                                    visible: editor.model.expires
                                    Layout.preferredWidth: 160
                                    label: editor.t.expiresAt
                                    prompt: ""
                                    text: editor.model.expiresAtText
                                    mono: true
                                    onEdited: value => editor.model.setExpiresAtText(value)
                                }
                                ToneText {
                                    visible: !editor.model.expires
                                    text: editor.t.never
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.body
                                }
                            }
                            EditorLabel { text: ""; visible: editor.model.expires }
                            Row {
                                visible: editor.model.expires
                                spacing: 6
                                Repeater {
                                    model: editor.model.expiryPresets()
                                    delegate: SquareButton {
                                        required property var modelData
                                        objectName: "preset" + modelData.seconds
                                        text: modelData.title
                                        kind: SquareButtonStyle.Normal
                                        onClicked: editor.model.applyExpiryPreset(modelData.seconds)
                                    }
                                }
                            }
                        }
                    }
                }
            }
            ToneFill {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                tone: Tone.Hairline
            }
            ToneFill {
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                tone: Tone.Surface
                ScrollView {
                    anchors.fill: parent
                    contentWidth: availableWidth
                    clip: true
                    RuleExplanations {
                        x: 16
                        y: 16
                        width: 300 - 32
                        model: editor.model
                    }
                }
            }
        }
        Hairline {
            Layout.fillWidth: true
        }

        // Footer.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10
            SquareButton {
                objectName: "deleteButton"
                visible: editor.model.showsDelete
                text: editor.t.deleteRule
                kind: SquareButtonStyle.Destructive
                onClicked: editor.model.deleteRule()
            }
            Item {
                Layout.fillWidth: true
            }
            SquareButton {
                objectName: "cancelButton"
                text: editor.t.cancel
                kind: SquareButtonStyle.Normal
                onClicked: editor.model.cancel()
            }
            SquareButton {
                objectName: "primaryButton"
                text: editor.model.primaryTitle
                kind: SquareButtonStyle.Primary
                enabled: editor.model.canSave
                onClicked: editor.model.save()
            }
        }
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
}
