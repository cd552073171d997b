import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The simple Rules section: the restrictions, the programs allowed and blocked as a whole, what
// happens to everything else, how many detailed rules Geek mode shows, the organisation's rules,
// and the toolbar's presets and rules file.
ToneFill {
    id: root
    required property SimpleRulesModel model
    readonly property var t: RulesTexts.t

    objectName: "simpleRules"
    tone: Tone.Background
    Component.onCompleted: model.appeared()

    // The toolbar: the presets and the rules file.
    ToneFill {
        id: toolbar
        objectName: "simpleRulesToolbar"
        anchors.top: parent.top
        width: parent.width
        implicitHeight: actions.implicitHeight + 16
        height: implicitHeight
        tone: Tone.Surface
        RulesActions {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            model: root.model.actions
        }
        ToneFill {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            tone: Tone.Hairline
        }
    }

    ScrollView {
        id: scroller
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            x: 22
            width: scroller.availableWidth - 44
            spacing: 18

            Item {
                Layout.preferredHeight: 4
            }
            Loader {
                Layout.fillWidth: true
                active: root.model.showsBanner && root.model.bannerLink !== null
                visible: active
                sourceComponent: NetworkLockBanner {
                    model: root.model.bannerLink
                }
            }
            RestrictionPanel {
                objectName: "restrictionPanel"
                Layout.fillWidth: true
                travel: root.model.travel
                lock: root.model.lock
            }
            OrganizationRulesBox {
                Layout.fillWidth: true
                model: root.model.organization
            }
            RulesImportEntry {
                Layout.fillWidth: true
                Layout.leftMargin: -14
                Layout.rightMargin: -14
                Layout.topMargin: -11
                Layout.bottomMargin: -11
                visible: root.model.glow
                model: root.model.actions
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 18
                SimpleRuleList {
                    objectName: "allowedList"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: root.t.appsAllowed
                    emptyText: root.t.appsAllowedEmpty
                    countText: root.model.allowedCount
                    rows: root.model.allowed
                    owner: root.model
                }
                SimpleRuleList {
                    objectName: "blockedList"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: root.t.appsBlocked
                    emptyText: root.t.appsBlockedEmpty
                    countText: root.model.blockedCount
                    rows: root.model.blocked
                    owner: root.model
                }
            }
            HairlineBox {
                objectName: "everythingElseBox"
                Layout.fillWidth: true
                padding: 0
                fill: true
                raised: false
                implicitWidth: 200
                RowLayout {
                    implicitHeight: elseRow.implicitHeight + 22
                    spacing: 12
                    Row {
                        id: elseRow
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        spacing: 8
                        ToneText {
                            text: root.t.everythingElse
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                            font.weight: Font.Medium
                        }
                        ToneText {
                            text: root.t.appsWithoutDecision
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                    }
                    DefaultVerdictControl {
                        Layout.rightMargin: 14
                        model: root.model.defaultVerdict
                        simpleWords: true
                    }
                }
            }
            Row {
                objectName: "detailedNote"
                visible: root.model.showsNote
                spacing: 6
                ToneText {
                    objectName: "detailedNoteText"
                    text: root.model.noteText
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.body
                }
                ToneText {
                    objectName: "switchToGeek"
                    text: root.t.switchToGeek
                    textFormat: Text.PlainText
                    tone: Tone.Accent
                    font.pixelSize: Fonts.body
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.model.switchToGeek()
                    }
                }
            }
            Item {
                Layout.preferredHeight: 4
            }
        }
    }
}
