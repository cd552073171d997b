import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The two-segment interface mode switch with its sliding plate.
ToneFill {
    id: root
    required property var model
    property bool reduceMotion: Appearance.reduceMotion

    objectName: "modeSwitch"
    implicitHeight: model.height
    implicitWidth: 180
    tone: Tone.Well
    outline: Tone.Hairline
    border.width: 1
    enabled: model.enabled
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.PageTabList
    Accessible.name: model.accessibilityLabel

    Item {
        id: track
        anchors.fill: parent
        anchors.margins: 2

        ToneFill {
            id: plate
            objectName: "modeSwitchPlate"
            width: track.width / 2
            height: track.height
            x: root.model.selectedIndex * track.width / 2
            tone: Tone.Elevated
            Behavior on x {
                enabled: !root.reduceMotion
                SpringAnimation { spring: 6; damping: 0.85 }
            }
            ToneFill {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 2
                tone: Tone.Accent
            }
        }

        Row {
            anchors.fill: parent
            Repeater {
                model: root.model.segments
                delegate: Item {
                    id: segment
                    required property var modelData
                    required property int index
                    objectName: "modeSegment_" + modelData.mode
                    width: track.width / 2
                    height: track.height
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    Accessible.selected: modelData.selected

                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData.title
                        font.pixelSize: root.model.textSize
                        font.weight: Font.Medium
                        color: segmentLook.ink
                        InteractionColors { id: segmentLook; look: InteractionColors.Tab; selected: segment.modelData.selected }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.model.choose(parent.index)
                    }
                }
            }
        }
    }

    HoverHandler { id: hover }
    // A popup, so the help is never cut by the sidebar's edge or drawn over the rows below it.
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: root.model.helpText
}
