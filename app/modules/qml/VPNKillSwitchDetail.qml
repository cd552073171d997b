import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The VPN kill switch module's panel: the phase with the route through the tunnel, what passes
// while it blocks, the servers kept so the tunnel can come back and, while it blocks, the way to
// switch the module off, with what stands while the filter has not taken that.
RowsPlate {
    id: root
    required property VPNKillSwitchDetailModel model

    objectName: "killSwitchDetail"
    edgeTone: root.model.edgeTone

    RowChrome {
        ColumnLayout {
            spacing: 14
            RowLayout {
                objectName: "killSwitchHeader"
                Layout.fillWidth: true
                spacing: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: root.model.title + " " + root.model.via
                ToneSymbol {
                    objectName: "killSwitchSymbol"
                    Layout.alignment: Qt.AlignVCenter
                    name: root.model.symbol
                    size: Fonts.title3 + 2
                    tone: root.model.symbolTone
                    Accessible.ignored: true
                }
                ToneText {
                    objectName: "killSwitchTitle"
                    text: root.model.title
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                ToneText {
                    objectName: "killSwitchVia"
                    visible: root.model.via.length > 0
                    Layout.fillWidth: true
                    text: root.model.via
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
                OutlineTag {
                    objectName: "killSwitchBlockingTag"
                    visible: root.model.showsBlockingTag
                    title: root.model.blockingTag
                    tone: Tone.Red
                }
                Item { Layout.fillWidth: true; visible: root.model.via.length === 0 }
            }
            VPNRouteDiagram {
                Layout.fillWidth: true
                model: root.model
            }
            ToneText {
                objectName: "killSwitchStatus"
                Layout.fillWidth: true
                Layout.maximumWidth: 560
                text: root.model.status
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            // Turning the module off waits for the filter, or did not go through: it still blocks.
            EdgeBanner {
                objectName: "killSwitchNotice"
                visible: root.model.noticeShown
                Layout.fillWidth: true
                tone: root.model.noticeTone
                symbol: "exclamationmark.triangle"
                text: root.model.noticeText
            }
        }
    }

    RowChrome {
        ColumnLayout {
            spacing: 8
            CapLabel { Layout.fillWidth: true; text: root.model.whileBlockingTitle }
            // Each line's label above its tag and explanation, so a narrow pane keeps them readable.
            // In a plain column: Qt 6.4's layouts can read a delegate a rebuilding Repeater has freed.
            Column {
                id: allowanceRows
                objectName: "killSwitchAllowances"
                Layout.fillWidth: true
                spacing: 7
                Repeater {
                    model: root.model.allowances
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        objectName: "allowance" + index
                        width: allowanceRows.width
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label + " " + modelData.tag + " " + modelData.explanation
                        ToneText {
                            Layout.fillWidth: true
                            text: modelData.label
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            OutlineTag {
                                Layout.alignment: Qt.AlignTop
                                title: modelData.tag
                                tone: modelData.tagTone
                            }
                            ToneText {
                                Layout.fillWidth: true
                                text: modelData.explanation
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                            }
                        }
                    }
                }
            }
        }
    }

    RowChrome {
        ColumnLayout {
            spacing: 6
            CapLabel { Layout.fillWidth: true; text: root.model.serversTitle }
            // In a plain column: Qt 6.4's layouts can read a delegate a rebuilding Repeater has freed.
            Column {
                id: serverRows
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: root.model.servers
                    delegate: ToneText {
                        required property string modelData
                        objectName: "killSwitchServer"
                        width: serverRows.width
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.family: Fonts.monospace
                    }
                }
            }
            ToneText {
                objectName: "killSwitchNoServers"
                visible: !root.model.hasServers
                Layout.fillWidth: true
                text: root.model.noServersText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            ToneText {
                objectName: "killSwitchWireGuardNote"
                Layout.fillWidth: true
                text: root.model.wireGuardNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
            }
        }
    }

    RowChrome {
        visible: root.model.offersTurnOff
        // The button beside the sentence, or under it where the pane is narrow.
        GridLayout {
            columns: width < 420 ? 1 : 2
            columnSpacing: 10
            rowSpacing: 8
            ToneText {
                Layout.fillWidth: true
                text: root.model.stuckText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            SquareButton {
                objectName: "turnOffKillSwitch"
                kind: SquareButtonStyle.Normal
                text: root.model.turnOffTitle
                enabled: root.model.canTurnOff
                onClicked: root.model.turnOff()
            }
        }
    }
}
