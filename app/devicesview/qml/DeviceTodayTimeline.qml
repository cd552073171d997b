import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// Today, midnight to midnight: a lane for the camera and one for the microphone with a bar per
// span of use (amber while it still runs), the present moment's marker and the hour axis.
ColumnLayout {
    id: timeline
    required property var model
    objectName: "deviceTodayTimeline"
    spacing: 8

    RowLayout {
        spacing: 10
        PlateCaption { text: timeline.model.caption; Layout.alignment: Qt.AlignVCenter }
        Text {
            Layout.alignment: Qt.AlignVCenter
            text: timeline.model.subtitle
            textFormat: Text.PlainText
            color: Colors.tertiaryText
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

        GridLayout {
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            Repeater {
                model: timeline.model.lanes
                delegate: Row {
                    required property var modelData
                    Layout.row: index
                    Layout.column: 0
                    required property int index
                    Layout.preferredWidth: 92
                    spacing: 6
                    Accessible.ignored: true
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: parent.modelData.symbol
                        size: 12
                        color: Colors.text
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.title
                        textFormat: Text.PlainText
                        color: Colors.text
                        font.pixelSize: Fonts.caption
                    }
                }
            }
            Repeater {
                model: timeline.model.lanes
                delegate: Item {
                    id: lane
                    required property var modelData
                    required property int index
                    objectName: "timelineLane-" + modelData.key
                    Layout.row: index
                    Layout.column: 1
                    Layout.fillWidth: true
                    implicitHeight: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.accessibleName
                    Accessible.description: modelData.summary
                    Rectangle {
                        anchors.fill: parent
                        color: Colors.brandWell
                        border.width: 1
                        border.color: Colors.brandHairline
                    }
                    Repeater {
                        model: lane.modelData.bars
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            objectName: "timelineBar" + index
                            x: Math.min(lane.width - 2, modelData.start * lane.width)
                            width: Math.max(2, modelData.span * lane.width)
                            height: lane.height
                            color: Colors.toneColors[modelData.tone]
                        }
                    }
                    Rectangle {
                        objectName: "timelineMarker"
                        x: timeline.model.marker * lane.width
                        y: -4
                        width: 1
                        height: lane.height + 8
                        color: Colors.text
                    }
                }
            }
            Item {
                Layout.row: 2
                Layout.column: 0
                implicitWidth: 1
                implicitHeight: 1
            }
            RowLayout {
                objectName: "timelineAxis"
                Layout.row: 2
                Layout.column: 1
                Layout.fillWidth: true
                spacing: 0
                Accessible.ignored: true
                Repeater {
                    model: timeline.model.hours
                    delegate: RowLayout {
                        required property string modelData
                        required property int index
                        spacing: 0
                        Layout.fillWidth: index > 0
                        Item { visible: index > 0; Layout.fillWidth: true }
                        Text {
                            text: modelData
                            textFormat: Text.PlainText
                            color: Colors.tertiaryText
                            font.pixelSize: Fonts.footnote
                            font.family: Fonts.monospace
                        }
                    }
                }
            }
        }
    }
}
