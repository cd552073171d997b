import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Rules

// One of the simple lists: its title and count, then a box of whole-program rules, each with its
// usage, an on/off switch and "Remove".
ColumnLayout {
    id: list
    required property string title
    required property string emptyText
    required property string countText
    required property KeyedListModel rows
    required property SimpleRulesModel owner
    spacing: 8

    SectionTitle {
        title: list.title
        detail: list.countText
    }
    HairlineBox {
        Layout.fillWidth: true
        padding: 0
        fill: true
        raised: false
        implicitWidth: 200
        Column {
            ToneText {
                objectName: "emptyText"
                visible: list.rows.count === 0
                width: parent.width
                padding: 14
                text: list.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            Repeater {
                model: list.rows
                delegate: Column {
                    required property string key
                    required property string appName
                    required property string appPath
                    required property string usageLine
                    required property bool usageExpired
                    required property bool ruleEnabled
                    required property bool highlighted
                    required property bool first
                    required property int fill
                    required property int usageTone
                    required property int index
                    width: parent.width
                    Hairline {
                        visible: !first
                        width: parent.width
                    }
                    ToneFill {
                        objectName: "simpleRow" + index
                        width: parent.width
                        implicitHeight: rowContent.implicitHeight + 18
                        tone: fill
                        ToneFill {
                            visible: highlighted
                            width: 2
                            height: parent.height
                            tone: Tone.Accent
                        }
                        RowLayout {
                            id: rowContent
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 14
                            spacing: 12
                            AppIconView {
                                path: appPath
                                size: 28
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                ToneText {
                                    Layout.fillWidth: true
                                    text: appName
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.callout
                                    font.weight: Font.Medium
                                }
                                ToneText {
                                    objectName: "usageLine"
                                    Layout.fillWidth: true
                                    text: usageLine
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: usageTone
                                    font.pixelSize: Fonts.caption
                                }
                            }
                            OnOffSwitch {
                                objectName: "ruleSwitch"
                                checked: ruleEnabled
                                label: appName + RulesTexts.t.ruleEnabledSuffix
                                onToggled: on => list.owner.setEnabled(key, on)
                            }
                            ToneText {
                                objectName: "removeButton"
                                text: RulesTexts.t.remove
                                textFormat: Text.PlainText
                                tone: Tone.Red
                                font.pixelSize: Fonts.body
                                Accessible.role: Accessible.Button
                                Accessible.name: RulesTexts.t.removeRuleFor + appName
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: list.owner.remove(key)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
