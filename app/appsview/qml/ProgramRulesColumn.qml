import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The rules that apply to the program: a header with their number and "New Rule...", then one row
// per rule (switch, verdict, host, detail line in geek mode, Edit, remove), or the sentence for none.
ColumnLayout {
    id: root
    required property var model
    objectName: "rulesColumn"
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 26
        SectionTitle { objectName: "rulesTitle"; Layout.fillWidth: true; Layout.alignment: Qt.AlignVCenter; title: root.model.texts.rulesTitle; detail: root.model.rulesCount }
        SquareButton {
            objectName: "newRule"
            text: root.model.texts.newRule
            kind: SquareButtonStyle.Normal
            onClicked: root.model.newRule()
        }
    }

    HairlineBox {
        Layout.fillWidth: true
        padding: 0
        fill: true
        raised: false
        implicitHeight: body.implicitHeight
        Column {
            id: body
            ToneText {
                objectName: "noRules"
                visible: root.model.rules.count === 0
                width: body.width
                height: visible ? implicitHeight : 0
                padding: 14
                text: root.model.noRulesText
                wrapMode: Text.WordWrap
                font.pixelSize: Fonts.callout
                tone: Tone.Secondary
            }
            Repeater {
                model: root.model.rules
                ColumnLayout {
                    id: rule
                    required property int index
                    required property string key
                    required property bool enabled
                    required property int verdict
                    required property string tagTitle
                    required property string hostText
                    required property string portText
                    required property string expiryText
                    required property int expiryTone
                    required property string specificityText
                    required property bool dimmed
                    objectName: "ruleRow_" + key
                    width: body.width
                    spacing: 0
                    Hairline { visible: rule.index > 0; Layout.fillWidth: true }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 10
                        opacity: rule.dimmed ? 0.55 : 1
                        OnOffSwitch {
                            objectName: "ruleSwitch_" + rule.key
                            checked: rule.enabled
                            label: root.model.texts.enabled
                            onToggled: on => root.model.setRuleEnabled(rule.key, on)
                        }
                        VerdictTag { objectName: "ruleTag_" + rule.key; verdict: rule.verdict; title: rule.tagTitle }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            ToneText {
                                objectName: "ruleHost_" + rule.key
                                Layout.fillWidth: true
                                text: rule.hostText
                                textFormat: Text.PlainText
                                font.family: Fonts.monospace
                                font.pixelSize: Fonts.callout
                                elide: Text.ElideMiddle
                                tone: Tone.Primary
                            }
                            // One line where it fits; in a narrow column the parts wrap whole.
                            Flow {
                                objectName: "ruleDetail_" + rule.key
                                visible: rule.portText.length > 0
                                Layout.fillWidth: true
                                ToneText { text: rule.portText; font.pixelSize: Fonts.caption; tone: Tone.Tertiary }
                                // The expiry and the specificity stay together, so a wrap comes after the port's comma.
                                Row {
                                    ToneText { objectName: "ruleExpiry_" + rule.key; text: rule.expiryText; font.pixelSize: Fonts.caption; tone: rule.expiryTone }
                                    ToneText { text: rule.specificityText; font.pixelSize: Fonts.caption; tone: Tone.Tertiary }
                                }
                            }
                        }
                        ToneText {
                            objectName: "ruleEdit_" + rule.key
                            text: root.model.texts.edit
                            font.pixelSize: Fonts.body
                            tone: Tone.Accent
                            MouseArea { anchors.fill: parent; onClicked: root.model.editRule(rule.key) }
                        }
                        Item {
                            objectName: "ruleRemove_" + rule.key
                            implicitWidth: 14
                            implicitHeight: 14
                            Accessible.role: Accessible.Button
                            Accessible.name: root.model.texts.removeRule
                            ToolTip.text: root.model.texts.removeRule
                            ToolTip.visible: removeHover.hovered
                            HoverHandler { id: removeHover }
                            ToneSymbol { anchors.fill: parent; name: "xmark"; size: 11; tone: Tone.Tertiary }
                            MouseArea { anchors.fill: parent; onClicked: root.model.removeRule(rule.key) }
                        }
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: ruleMenu.popup()
                    }
                    Menu {
                        id: ruleMenu
                        MenuItem {
                            objectName: "showInRules_" + rule.key
                            text: root.model.texts.showInRules
                            onTriggered: root.model.showInRules(rule.key)
                        }
                    }
                }
            }
        }
    }
}
