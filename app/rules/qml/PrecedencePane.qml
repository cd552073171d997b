import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Rules

// How a winner is chosen, step by step, beside a worked example: the connection test of the
// form's made-up flow against the user's own rules.
ScrollView {
    id: pane
    required property PrecedencePaneModel model
    readonly property var t: RulesTexts.t
    readonly property bool sideBySide: availableWidth - 44 >= 340 + 18 + 340

    objectName: "precedencePane"
    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: pane.model.back()
    }

    ColumnLayout {
        x: 22
        width: pane.availableWidth - 44
        spacing: 18

        Item {
            Layout.preferredHeight: 4
        }
        Item {
            objectName: "backToRules"
            implicitWidth: backRow.implicitWidth
            implicitHeight: backRow.implicitHeight
            Accessible.role: Accessible.Button
            Accessible.name: pane.t.backToRules
            Row {
                id: backRow
                spacing: 4
                ToneSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.left"
                    size: 14
                    tone: Tone.Accent
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: pane.t.backToRules
                    textFormat: Text.PlainText
                    tone: Tone.Accent
                    font.pixelSize: Fonts.callout
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: pane.model.back()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: pane.sideBySide ? 2 : 1
            columnSpacing: 18
            rowSpacing: 18

            // The ladder.
            HairlineBox {
                Layout.alignment: Qt.AlignTop
                // Side by side the ladder keeps its ideal width and the example takes the rest.
                Layout.fillWidth: !pane.sideBySide
                Layout.minimumWidth: pane.sideBySide ? 340 : 0
                Layout.preferredWidth: pane.sideBySide ? 360 : -1
                padding: 0
                fill: true
                raised: false
                implicitWidth: 200
                ColumnLayout {
                    spacing: 0
                    LadderStep {
                        number: 1
                        title: pane.t.step1Title
                        Layout.fillWidth: true
                        StepText { text: pane.t.step1 }
                    }
                    LadderStep {
                        number: 2
                        title: pane.t.step2Title
                        Layout.fillWidth: true
                        StepText { text: pane.t.step2 }
                        SpecificityMeter {
                            Layout.fillWidth: true
                            Layout.maximumWidth: 260
                            host: true
                            port: true
                            transport: false
                        }
                        StepText {
                            objectName: "exactHostSentence"
                            text: pane.model.exactHostSentence
                            tone: Tone.Tertiary
                        }
                        RowLayout {
                            spacing: 8
                            OnOffSwitch {
                                objectName: "exactHostSwitch"
                                checked: pane.model.preferExactHost
                                label: pane.t.exactHostSwitch
                                onToggled: on => pane.model.setPreferExactHost(on)
                            }
                            ToneText {
                                text: pane.t.exactHostSwitch
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                            }
                        }
                    }
                    LadderStep {
                        number: 3
                        title: pane.t.step3Title
                        Layout.fillWidth: true
                        Row {
                            spacing: 5
                            VerdictChip { verdict: VerdictStyle.Deny }
                            StepWord { text: pane.t.beats }
                            VerdictChip { verdict: VerdictStyle.Allow }
                            StepWord { text: pane.t.and }
                            VerdictChip { verdict: VerdictStyle.Allow }
                            StepWord { text: pane.t.beats }
                            VerdictChip { verdict: VerdictStyle.Ask }
                        }
                    }
                    LadderStep {
                        number: 4
                        title: pane.t.step4Title
                        Layout.fillWidth: true
                        StepText { text: pane.t.step4 }
                    }
                    LadderStep {
                        number: 5
                        title: pane.t.step5Title
                        last: true
                        Layout.fillWidth: true
                        StepText {
                            objectName: "defaultVerdictSentence"
                            text: pane.model.defaultVerdictSentence
                        }
                    }
                }
            }

            // The worked example.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.minimumWidth: pane.sideBySide ? 340 : 0
                Layout.preferredWidth: pane.sideBySide ? 360 : -1
                spacing: 12

                SectionTitle {
                    title: pane.t.workedExample
                    detail: pane.t.fromYourRules
                }
                HairlineBox {
                    objectName: "exampleCard"
                    visible: pane.model.hasProbe
                    Layout.fillWidth: true
                    padding: 0
                    fill: true
                    raised: false
                    implicitWidth: 200
                    ColumnLayout {
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.topMargin: 12
                            Layout.bottomMargin: 12
                            spacing: 12
                            AppIconView {
                                path: pane.model.programPath
                                size: 28
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Row {
                                    spacing: 5
                                    ToneText {
                                        objectName: "exampleProgram"
                                        text: pane.model.programName
                                        textFormat: Text.PlainText
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.callout
                                        font.weight: Font.Medium
                                    }
                                    ToneText {
                                        text: pane.t.connectsTo
                                        textFormat: Text.PlainText
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.callout
                                    }
                                }
                                ToneText {
                                    objectName: "exampleHeaderLine"
                                    Layout.fillWidth: true
                                    text: pane.model.headerLine
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.family: Fonts.monospace
                                }
                            }
                            VerdictChip {
                                objectName: "exampleVerdict"
                                verdict: pane.model.verdict
                                title: pane.model.verdictTitle
                            }
                        }
                        Column {
                            // Placed at once: the window may take its size from this before the first frame.
                            Component.onCompleted: forceLayout()
                            id: candidateRows
                            Layout.fillWidth: true
                            // A Column: a Repeater straight in a layout can crash Qt 6.4.
                            visible: candidateRowsItems.count > 0
                            spacing: 0
                            Repeater {
                                id: candidateRowsItems
                                model: pane.model.candidates
                                delegate: CandidateRow {
                                    width: candidateRows.width > 0 ? candidateRows.width : implicitWidth
                                }
                            }
                        }
                        Hairline {
                            visible: pane.model.showsDefaultRow
                            Layout.fillWidth: true
                        }
                        ToneFill {
                            objectName: "defaultRow"
                            visible: pane.model.showsDefaultRow
                            Layout.fillWidth: true
                            implicitHeight: defaultContent.implicitHeight + 16
                            tone: Tone.AccentTint
                            ToneFill {
                                width: 2
                                height: parent.height
                                tone: Tone.Accent
                            }
                            RowLayout {
                                id: defaultContent
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                spacing: 10
                                VerdictChip { verdict: pane.model.engineVerdict }
                                ToneText {
                                    text: pane.t.everythingElse
                                    textFormat: Text.PlainText
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                }
                                Item { Layout.fillWidth: true }
                                ToneText {
                                    text: pane.t.noRuleMatchesDefault
                                    textFormat: Text.PlainText
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.caption
                                }
                            }
                        }
                    }
                }
                ToneText {
                    objectName: "exampleSummary"
                    Layout.fillWidth: true
                    text: pane.model.hasProbe ? pane.model.summary : pane.t.examplePlaceholder
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.body
                }

                // The test form.
                HairlineBox {
                    Layout.fillWidth: true
                    padding: 0
                    fill: true
                    raised: false
                    implicitWidth: 200
                    ColumnLayout {
                        spacing: 8
                        CapLabel {
                            Layout.leftMargin: 14
                            Layout.topMargin: 12
                            text: pane.t.testConnection
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            spacing: 8
                            SquareButton {
                                id: appMenu
                                objectName: "appMenu"
                                enabled: pane.model.appMenuEnabled
                                opacity: enabled ? 1 : 0.5
                                text: pane.model.appMenuTitle
                                kind: SquareButtonStyle.Normal
                                Accessible.role: Accessible.ButtonMenu
                                Accessible.name: pane.t.app
                                onClicked: appItems.popup(appMenu, 0, appMenu.height)
                                Menu {
                                    id: appItems
                                    objectName: "appMenuItems"
                                    Instantiator {
                                        model: pane.model.apps
                                        delegate: MenuItem {
                                            required property string key
                                            required property string name
                                            text: name
                                            onTriggered: pane.model.chooseApp(key)
                                        }
                                        onObjectAdded: (index, object) => appItems.insertItem(index, object)
                                        onObjectRemoved: (index, object) => appItems.removeItem(object)
                                    }
                                }
                            }
                            WellField {
                                objectName: "testHost"
                                Layout.fillWidth: true
                                Layout.minimumWidth: 100
                                label: pane.t.host
                                prompt: pane.t.hostPrompt
                                text: pane.model.host
                                mono: true
                                onEdited: value => pane.model.setHost(value)
                            }
                            WellField {
                                objectName: "testPort"
                                Layout.preferredWidth: 64
                                label: pane.t.port
                                prompt: pane.t.portPrompt
                                text: pane.model.port
                                mono: true
                                onEdited: value => pane.model.setPort(value)
                            }
                            FlatSegmented {
                                objectName: "testProtocol"
                                label: pane.t.protocol
                                options: [{ value: 0, title: pane.t.tcp, tone: Tone.Accent },
                                          { value: 1, title: pane.t.udp, tone: Tone.Accent }]
                                selection: pane.model.transport
                                onPicked: value => {
                                    pane.model.setTransport(value)
                                    selection = Qt.binding(() => pane.model.transport)
                                }
                            }
                        }
                        ToneText {
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 12
                            text: pane.t.testNote
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.caption
                        }
                    }
                }
            }
        }
        Item {
            Layout.preferredHeight: 4
        }
    }
}
