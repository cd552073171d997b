import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The guard's allow and block rules, newest first: each with its switch, its action, what it
// matches and the program it was made for, and a delete button. "No rules" while there are none.
Item {
    id: root
    required property var model

    objectName: "guardRulesList"

    Column {
        objectName: "guardNoRules"
        visible: !root.model.hasRules
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 8
        ToneSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "list.bullet.rectangle"
            size: 40
            tone: Tone.Tertiary
        }
        ToneText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model.noRulesTitle
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.headline
            font.weight: Font.Medium
        }
        ToneText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.model.noRulesDescription
            textFormat: Text.PlainText
            tone: Tone.Tertiary
            font.pixelSize: Fonts.callout
        }
    }

    ScrollView {
        visible: root.model.hasRules
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: parent.width
            spacing: 12
            Item { Layout.preferredHeight: 8 }
            RowsPlate {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Repeater {
                    model: root.model.ruleRows
                    delegate: RowChrome {
                        id: ruleRow
                        required property var model
                        objectName: "guardRule-" + model.label
                        RowLayout {
                            spacing: 12
                            GuardCheck {
                                objectName: "guardRuleEnabled"
                                checked: ruleRow.model.enabled
                                label: root.model.enabledLabel
                                showsLabel: false
                                onToggled: on => root.model.setRuleEnabled(ruleRow.model.key, on)
                            }
                            Item {
                                implicitWidth: 48
                                implicitHeight: actionTag.implicitHeight
                                OutlineTag {
                                    id: actionTag
                                    title: ruleRow.model.actionTitle
                                    tone: ruleRow.model.actionTone
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                opacity: ruleRow.model.enabled ? 1 : 0.5
                                RowLayout {
                                    spacing: 4
                                    ToneText {
                                        text: ruleRow.model.kindText
                                        textFormat: Text.PlainText
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.callout
                                    }
                                    ToneText {
                                        Layout.fillWidth: true
                                        text: ruleRow.model.value
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.callout
                                        font.family: Fonts.monospace
                                    }
                                }
                                ToneText {
                                    visible: ruleRow.model.hasLabel
                                    text: ruleRow.model.label
                                    textFormat: Text.PlainText
                                    tone: Tone.Tertiary
                                    font.pixelSize: Fonts.caption
                                }
                            }
                            Item {
                                implicitWidth: 22
                                implicitHeight: 20
                                ToneSymbol {
                                    objectName: "guardRuleDelete"
                                    anchors.centerIn: parent
                                    name: "trash"
                                    size: 13
                                    tone: Tone.Red
                                    Accessible.role: Accessible.Button
                                    Accessible.name: root.model.deleteRuleLabel
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: root.model.removeRule(ruleRow.model.key)
                                }
                            }
                        }
                    }
                }
            }
            ToneText {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: root.model.rulesFootnote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Tertiary
                font.pixelSize: Fonts.caption
            }
            Item { Layout.preferredHeight: 8 }
        }
    }
}
