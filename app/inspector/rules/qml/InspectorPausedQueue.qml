import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Rules

// The paused queue: an explanation while nothing is held; otherwise the chips of the held items
// (from two on) and the pause editor of the shown one.
ToneFill {
    id: root
    required property InspectorPausedQueueModel model

    tone: Tone.Background

    Column {
        objectName: "pausedEmpty"
        visible: !root.model.hasItems
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        ToneSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "pause.circle"
            size: 34
            tone: Tone.Tertiary
        }
        ToneText {
            objectName: "pausedEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model.emptyTitle
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.headline
            font.weight: Font.Medium
        }
        ToneText {
            objectName: "pausedEmptyDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model.emptyDescription
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
    }

    ColumnLayout {
        visible: root.model.hasItems
        anchors.fill: parent
        spacing: 0

        ToneFill {
            objectName: "waitingStrip"
            visible: root.model.showStrip
            Layout.fillWidth: true
            implicitHeight: chipsFlick.height + 16
            tone: Tone.Surface
            Flickable {
                id: chipsFlick
                x: 20
                y: 8
                width: parent.width - 40
                height: chipRow.implicitHeight
                contentWidth: chipRow.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: chipRow
                    spacing: 8
                    ToneText {
                        objectName: "waitingText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.waitingText
                        textFormat: Text.PlainText
                        tone: Tone.Amber
                        font.pixelSize: Fonts.body
                        font.weight: Font.Medium
                    }
                    Repeater {
                        model: root.model.chips
                        delegate: Rectangle {
                            id: chip
                            required property var model
                            required property int index
                            objectName: "pausedChip" + index
                            implicitWidth: chipLabel.implicitWidth + 16
                            implicitHeight: chipLabel.implicitHeight + 8
                            color: chipLook.fill
                            border.width: 1
                            border.color: chipLook.border
                            InteractionColors { id: chipLook; look: InteractionColors.AmberChip; selected: chip.model.shown }
                            Accessible.role: Accessible.Button
                            Accessible.name: chip.model.label
                            ToneText {
                                id: chipLabel
                                anchors.centerIn: parent
                                text: chip.model.label
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                                font.family: Fonts.monospace
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.model.selectPaused(chip.model.id)
                            }
                        }
                    }
                }
            }
            ToneFill {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }

        // A fresh editor view for each held item, so no typed text of one item shows in another.
        Loader {
            id: editorLoader
            objectName: "editorLoader"
            readonly property QtObject shown: root.model.editor
            Layout.fillWidth: true
            Layout.fillHeight: true
            onShownChanged: {
                active = false
                active = shown !== null
            }
            Component.onCompleted: active = shown !== null
            sourceComponent: Component {
                InspectorPauseEditor {
                    model: editorLoader.shown
                }
            }
        }
    }
}
