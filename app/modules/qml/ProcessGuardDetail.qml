import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The process guard module's panel: the guard's set-up steps, each done, under way, failed or not
// yet, its mode once every step is done, what stands in its way, whether it watches with its
// counts, the way to the Processes section and the switch for blocked-launch notices.
ColumnLayout {
    id: root
    required property ProcessGuardDetailModel model

    objectName: "processGuardDetail"
    spacing: 12

    RowsPlate {
        Layout.fillWidth: true
        RowChrome {
            ToneText {
                text: root.model.stepsTitle
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        Repeater {
            model: root.model.steps
            delegate: RowChrome {
                id: stepRow
                required property var modelData
                objectName: "guardStep-" + modelData.step
                RowLayout {
                    spacing: 12
                    // The step's mark: a tick once done, a cross when it failed, a ring otherwise.
                    Item {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        width: 18
                        height: 18
                        Accessible.ignored: true
                        ToneSymbol {
                            anchors.centerIn: parent
                            visible: stepRow.modelData.marked
                            name: stepRow.modelData.symbol
                            size: 16
                            tone: stepRow.modelData.markTone
                        }
                        ToneFill {
                            anchors.centerIn: parent
                            visible: !stepRow.modelData.marked
                            width: 12
                            height: 12
                            radius: 6
                            tone: stepRow.modelData.ringFill
                            border.width: 1
                            outline: stepRow.modelData.ringOutline
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        ToneText {
                            Layout.fillWidth: true
                            text: stepRow.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: stepRow.modelData.titleTone
                            font.pixelSize: Fonts.callout
                            font.weight: stepRow.modelData.emphasized ? Font.Medium : Font.Normal
                        }
                        ToneText {
                            Layout.fillWidth: true
                            text: stepRow.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                    }
                    ToneText {
                        objectName: "guardStepState-" + stepRow.modelData.step
                        Layout.alignment: Qt.AlignTop
                        text: stepRow.modelData.stateText
                        textFormat: Text.PlainText
                        tone: stepRow.modelData.stateTone
                        font.pixelSize: Fonts.caption
                    }
                }
            }
        }
    }
    EdgeBanner {
        objectName: "guardDetailBanner"
        Layout.fillWidth: true
        visible: root.model.hasIssue
        tone: root.model.issueTone
        symbol: "exclamationmark.triangle"
        text: root.model.issueText
        SquareButton {
            objectName: "guardDetailIssueAction"
            visible: root.model.issueAction.length > 0
            text: root.model.issueAction
            kind: SquareButtonStyle.Normal
            onClicked: root.model.runIssueAction()
        }
    }
    RowsPlate {
        Layout.fillWidth: true
        RowChrome {
            RowLayout {
                spacing: 10
                ToneSymbol {
                    objectName: "guardShield"
                    Layout.preferredWidth: 24
                    name: "shield.lefthalf.filled"
                    size: 20
                    tone: root.model.shieldTone
                    Accessible.ignored: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    RowLayout {
                        spacing: 8
                        ToneText {
                            objectName: "guardStatusTitle"
                            text: root.model.statusTitle
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        OutlineTag {
                            objectName: "guardFailsOpen"
                            visible: root.model.showsFailsOpen
                            title: root.model.failsOpenTitle
                            tone: Tone.Secondary
                            quiet: true
                            ToolTip.visible: failsOpenHover.hovered
                            ToolTip.text: root.model.failsOpenHelp
                            ToolTip.delay: 600
                            HoverHandler { id: failsOpenHover }
                        }
                    }
                    ToneText {
                        objectName: "guardStatusSubtitle"
                        Layout.fillWidth: true
                        text: root.model.statusSubtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
                SquareButton {
                    objectName: "guardOpenProcesses"
                    visible: root.model.showsOpenProcesses
                    text: root.model.openProcessesTitle
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.openProcesses()
                }
            }
        }
        RowChrome {
            RowLayout {
                spacing: 12
                ToneText {
                    Layout.fillWidth: true
                    text: root.model.notifyTitle
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                }
                OnOffSwitch {
                    objectName: "guardNotifySwitch"
                    checked: root.model.notifyBlocked
                    label: root.model.notifyTitle
                    onToggled: on => root.model.setNotifyBlocked(on)
                }
            }
        }
    }
}
