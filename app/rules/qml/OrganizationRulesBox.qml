import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The organisation's rules from the configuration profile, read-only; shown only while the
// profile manages the rules.
ColumnLayout {
    id: root
    required property OrganizationRulesModel model

    objectName: "organizationRulesBox"
    visible: root.model.shown
    spacing: 8

    SectionTitle {
        objectName: "organizationRulesTitle"
        Layout.fillWidth: true
        title: root.model.title
        detail: root.model.count
    }
    ToneText {
        objectName: "organizationRulesCaption"
        Layout.fillWidth: true
        text: root.model.caption
        font.pixelSize: Fonts.caption
        tone: Tone.Secondary
        wrapMode: Text.Wrap
    }
    HairlineBox {
        Layout.fillWidth: true
        padding: 0
        fill: true
        raised: false
        implicitWidth: 200
        ColumnLayout {
            spacing: 0
            ToneText {
                objectName: "organizationRulesEmpty"
                Layout.fillWidth: true
                Layout.margins: 14
                visible: root.model.rows.length === 0
                text: root.model.emptyText
                font.pixelSize: Fonts.callout
                tone: Tone.Secondary
                wrapMode: Text.Wrap
            }
            Column {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                id: organizationRules
                Layout.fillWidth: true
                // A Column: a Repeater straight in a layout can crash Qt 6.4.
                visible: organizationRulesItems.count > 0
                spacing: 0
                Repeater {
                    id: organizationRulesItems
                    model: root.model.rows
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        objectName: "organizationRule_" + index
                        width: organizationRules.width > 0 ? organizationRules.width : implicitWidth
                        spacing: 0
                        Hairline {
                            Layout.fillWidth: true
                            visible: index > 0
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.topMargin: 8
                            Layout.bottomMargin: 8
                            spacing: 10
                            VerdictTag {
                                verdict: modelData.verdict
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                ToneText {
                                    objectName: "organizationRuleSummary"
                                    Layout.fillWidth: true
                                    text: modelData.summary
                                    textFormat: Text.PlainText
                                    font.pixelSize: Fonts.body
                                    tone: Tone.Primary
                                    elide: Text.ElideMiddle
                                }
                                ToneText {
                                    Layout.fillWidth: true
                                    text: modelData.detail
                                    textFormat: Text.PlainText
                                    font.pixelSize: Fonts.caption
                                    font.family: Fonts.monospace
                                    tone: Tone.Tertiary
                                    elide: Text.ElideMiddle
                                }
                            }
                            ToneText {
                                visible: modelData.state.length > 0
                                text: modelData.state
                                font.pixelSize: Fonts.caption
                                tone: Tone.Secondary
                            }
                        }
                    }
                }
            }
        }
    }
}
