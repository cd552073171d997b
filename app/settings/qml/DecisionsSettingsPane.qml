import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Decisions pane: what happens to a program without a rule (tiles in geek mode, a switch in
// simple mode) with the sentence saying what happens now, then the other choices.
ColumnLayout {
    id: root
    required property SettingsViewModel model

    objectName: "decisionsSettingsPane"
    spacing: 16

    PaneTitle { title: root.model.paneTitle }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0
        CapLabel {
            text: root.model.verdictCaption
            Layout.bottomMargin: 6
        }
        // The organisation's lock over the tiles; its caption (and its symbol's picture) is made
        // only while it is locked, as the pane is made anew at each switch.
        ColumnLayout {
            id: verdictLock
            objectName: "verdictLock"
            readonly property bool locked: root.model.verdictLocked && root.model.verdictTiles.length > 0
            Layout.fillWidth: true
            spacing: 0
            // A plain Row: a Repeater straight in a layout can crash when its model is replaced.
            Row {
                id: tiles
                objectName: "verdictTiles"
                visible: root.model.verdictTiles.length > 0
                Layout.fillWidth: true
                spacing: 8
                enabled: root.model.verdictEnabled && !verdictLock.locked
                opacity: root.model.verdictEnabled ? 1 : 0.45
                Repeater {
                    id: tileRepeater
                    model: root.model.verdictTiles
                    delegate: ToneFill {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "verdictTile_" + modelData.name
                        width: (tiles.width - tiles.spacing * (tileRepeater.count - 1)) / Math.max(1, tileRepeater.count)
                        height: tileText.implicitHeight + 22
                        tone: modelData.fill
                        border.width: 1
                        outline: modelData.outline
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name + ", " + modelData.description
                        Accessible.selected: modelData.selected
                        ToneFill {
                            width: parent.width
                            height: 2
                            tone: tile.modelData.barFill
                        }
                        ColumnLayout {
                            id: tileText
                            x: 12
                            y: 11
                            width: parent.width - 24
                            spacing: 4
                            RowLayout {
                                spacing: 7
                                VerdictMark {
                                    verdict: tile.modelData.verdict
                                    size: 9
                                }
                                ToneText {
                                    text: tile.modelData.name
                                    textFormat: Text.PlainText
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.callout
                                    font.weight: Font.Medium
                                }
                            }
                            ToneText {
                                Layout.fillWidth: true
                                // Once the tiles have their width: wrapped at none, it would be
                                // laid out a word to a line first.
                                text: tiles.width > 0 ? tile.modelData.description : ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.body
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.model.act("verdict", tile.index)
                        }
                    }
                }
            }
            Loader {
                active: verdictLock.locked
                visible: active
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.bottomMargin: 9
                sourceComponent: ManagedCaption {
                    objectName: "managedLockCaption"
                    text: root.model.managedCaption
                }
            }
        }
        SettingsGroups {
            visible: root.model.verdictSwitch.count > 0
            groups: root.model.verdictSwitch
            caption: root.model.managedCaption
            onActed: (action, value) => root.model.act(action, value)
        }
        OutcomeBox {
            objectName: "outcomeBox"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: root.model.outcome
            edgeTone: root.model.outcomeEdgeTone
        }
    }
    SettingsGroups {
        groups: root.model.groups
        caption: root.model.managedCaption
        onActed: (action, value) => root.model.act(action, value)
    }
}
