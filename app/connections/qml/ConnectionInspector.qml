import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections
import Corvane.Apps

// The detail pane of one flow: the decision and why, the remote end, the process, the program's
// app-wide verdict and the ways to turn this connection into a rule.
ToneFill {
    id: pane
    required property ConnectionInspectorModel model
    tone: Tone.Surface

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: pane.width - 32
            x: 16
            y: 16
            spacing: 16

            RowLayout {
                spacing: 10
                AppIconView { path: pane.model.appPath; size: 28 }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    ToneText { objectName: "inspectorApp"; text: pane.model.appName; textFormat: Text.PlainText; font.pixelSize: Fonts.headline; font.weight: Font.Medium; tone: Tone.Primary; elide: Text.ElideRight; Layout.fillWidth: true }
                    ToneText { objectName: "inspectorSigning"; text: pane.model.signingText; textFormat: Text.PlainText; font.pixelSize: Fonts.caption; font.family: Fonts.monospace; tone: Tone.Tertiary; elide: Text.ElideMiddle; Layout.fillWidth: true }
                }
            }

            HairlineBox {
                objectName: "decisionCard"
                Layout.fillWidth: true
                padding: 0
                fill: false
                raised: true
                implicitHeight: card.implicitHeight + 20
                Accessible.name: ConnectionsTexts.t.decision
                ToneFill { width: parent.width; height: 2; tone: pane.model.verdictTone }
                ColumnLayout {
                    id: card
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        VerdictChip { verdict: pane.model.verdict; title: pane.model.verdictLabel }
                        ToneText { objectName: "decidedBy"; text: pane.model.decidedBy; font.pixelSize: Fonts.caption; tone: Tone.Secondary }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                        ToneText { text: pane.model.timeText; font.pixelSize: Fonts.caption; font.family: Fonts.monospace; tone: Tone.Tertiary }
                    }
                    ToneText {
                        objectName: "ruleSummary"
                        visible: pane.model.hasRule
                        Layout.fillWidth: true
                        text: pane.model.ruleSummary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Fonts.body
                        tone: Tone.Primary
                    }
                    RowLayout {
                        visible: pane.model.hasRule
                        Layout.fillWidth: true
                        ToneText { text: ConnectionsTexts.t.specificity; font.pixelSize: Fonts.caption; tone: Tone.Tertiary }
                        // The pips in a Row: a Repeater straight in a layout can crash Qt 6.4.
                        Row {
                            // Placed at once: the window may take its size from this before the first frame.
                            Component.onCompleted: forceLayout()
                            spacing: 5
                            Repeater {
                                model: pane.model.pipFills
                                ToneFill { required property int modelData; width: 8; height: 8; radius: 4; tone: modelData; outline: Tone.Tertiary }
                            }
                        }
                        ToneText { text: pane.model.specificityScore; font.pixelSize: Fonts.caption; tone: Tone.Secondary }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
                        Button { objectName: "showRule"; text: ConnectionsTexts.t.showRule; flat: true; palette.buttonText: accentInk.color; onClicked: pane.model.showRule() }
                    }
                    ToneText {
                        objectName: "defaultSentence"
                        visible: !pane.model.hasRule
                        Layout.fillWidth: true
                        text: pane.model.defaultSentence
                        wrapMode: Text.Wrap
                        font.pixelSize: Fonts.body
                        tone: Tone.Primary
                    }
                }
            }

            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                CapLabel { text: ConnectionsTexts.t.remote }
                Column {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    id: remoteRowsColumn
                    Layout.fillWidth: true
                    visible: remoteRowsItems.count > 0
                    spacing: 6
                    Repeater {
                        id: remoteRowsItems
                        model: pane.model.remoteRows
                        DetailRow { required property var modelData; width: remoteRowsColumn.width; label: modelData.label; value: modelData.value; monospaced: modelData.monospaced }
                    }
                }
            }
            ColumnLayout {
                objectName: "processSection"
                spacing: 6
                Layout.fillWidth: true
                CapLabel { text: ConnectionsTexts.t.process }
                Column {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    id: processRowsColumn
                    Layout.fillWidth: true
                    visible: processRowsItems.count > 0
                    spacing: 6
                    Repeater {
                        id: processRowsItems
                        model: pane.model.processRows
                        DetailRow { required property var modelData; width: processRowsColumn.width; label: modelData.label; value: modelData.value; monospaced: modelData.monospaced }
                    }
                }
            }
            ColumnLayout {
                spacing: 6
                visible: pane.model.link !== null
                CapLabel { text: ConnectionsTexts.t.wholeApp }
                Loader {
                    active: pane.model.link !== null
                    sourceComponent: AppVerdictPicker { model: pane.model.link; identity: pane.model.identity }
                }
            }
            ColumnLayout {
                spacing: 6
                Layout.fillWidth: true
                CapLabel { text: ConnectionsTexts.t.thisConnection }
                RowLayout {
                    Layout.fillWidth: true
                    Button { objectName: "blockButton"; Layout.fillWidth: true; text: ConnectionsTexts.t.block; palette.buttonText: redInk.color; onClicked: pane.model.startQuickDecision(VerdictStyle.Deny) }
                    Button { objectName: "allowButton"; Layout.fillWidth: true; text: ConnectionsTexts.t.allow; palette.buttonText: accentInk.color; onClicked: pane.model.startQuickDecision(VerdictStyle.Allow) }
                }
                Button { objectName: "newRuleButton"; text: ConnectionsTexts.t.newRule; flat: true; palette.buttonText: accentInk.color; onClicked: pane.model.newRuleFromConnection() }
            }
        }
    }

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: redInk; tone: Tone.Red }
}
