import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// Today, midnight to midnight: a lane for the camera and one for the microphone with a bar per
// span of use (amber while it still runs), the present moment's marker and the hour axis.
ColumnLayout {
    id: timeline
    required property var model
    readonly property real labelWidth: 92
    readonly property real gap: 12
    objectName: "deviceTodayTimeline"
    spacing: 8

    RowLayout {
        spacing: 10
        PlateCaption { text: timeline.model.caption; Layout.alignment: Qt.AlignVCenter }
        ToneText {
            Layout.alignment: Qt.AlignVCenter
            text: timeline.model.subtitle
            textFormat: Text.PlainText
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
    }

    HairlineBox {
        objectName: "timelineBox"
        Layout.fillWidth: true
        padding: 14
        fill: false
        raised: false
        HoverHandler { id: boxHover }
        ToolTip.visible: boxHover.hovered
        ToolTip.delay: 600
        ToolTip.text: timeline.model.help

        Column {
            width: parent.width
            spacing: 6

            Repeater {
                model: timeline.model.lanes
                delegate: Item {
                    id: laneRow
                    required property var model
                    width: parent.width
                    height: 14
                    Row {
                        width: timeline.labelWidth
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Accessible.ignored: true
                        ToneSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: laneRow.model.symbol
                            size: 12
                            tone: Tone.Primary
                        }
                        ToneText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: laneRow.model.title
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.caption
                        }
                    }
                    Item {
                        id: lane
                        objectName: "timelineLane-" + laneRow.model.key
                        x: timeline.labelWidth + timeline.gap
                        width: parent.width - x
                        height: parent.height
                        Accessible.role: Accessible.StaticText
                        Accessible.name: laneRow.model.accessibleName
                        Accessible.description: laneRow.model.summary
                        ToneFill {
                            anchors.fill: parent
                            tone: Tone.Well
                            border.width: 1
                            outline: Tone.Hairline
                        }
                        Repeater {
                            model: laneRow.model.bars
                            delegate: ToneFill {
                                required property var modelData
                                required property int index
                                objectName: "timelineBar" + index
                                x: Math.min(lane.width - 2, modelData.start * lane.width)
                                width: Math.max(2, modelData.span * lane.width)
                                height: lane.height
                                tone: modelData.tone
                            }
                        }
                        ToneFill {
                            objectName: "timelineMarker"
                            x: timeline.model.marker * lane.width
                            y: -4
                            width: 1
                            height: lane.height + 8
                            tone: Tone.Primary
                        }
                    }
                }
            }
            // The hours under the lanes: 00:00 at the left edge, 24:00 at the right, the rest evenly between.
            Item {
                id: axis
                objectName: "timelineAxis"
                x: timeline.labelWidth + timeline.gap
                width: parent.width - x
                height: hourLabels.count > 0 ? hourLabels.itemAt(0).implicitHeight : 0
                Accessible.ignored: true
                Repeater {
                    id: hourLabels
                    model: timeline.model.hours
                    delegate: ToneText {
                        required property string modelData
                        required property int index
                        x: index * (axis.width - width) / Math.max(1, hourLabels.count - 1)
                        text: modelData
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                    }
                }
            }
        }
    }
}
