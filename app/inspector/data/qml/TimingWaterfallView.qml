import QtQuick
import Corvane.Kit
import Corvane.Inspector.Data

// How long each phase of an exchange took: a tick axis, one row per phase with its name, duration
// and bar, the total, and the notes. Marks come from the model for the width the bars have.
Column {
    id: view
    required property var model
    property real labelWidth: 132
    property real rowHeight: 20
    property real barHeight: 10
    readonly property real barAreaWidth: Math.max(80, width - labelWidth - 12)

    spacing: 6

    // The axis: one label per tick.
    Row {
        spacing: 12
        Item { width: view.labelWidth; height: 1 }
        Item {
            id: axis
            objectName: "waterfallAxis"
            width: view.barAreaWidth
            height: 13
            Accessible.ignored: true
            Repeater {
                model: {
                    view.model.revision
                    return view.model.ticks(axis.width)
                }
                delegate: ToneText {
                    required property var modelData
                    objectName: "waterfallTick"
                    text: modelData.label
                    font.pixelSize: Fonts.footnote
                    tone: Tone.Secondary
                    x: modelData.labelX - implicitWidth * modelData.labelShift
                }
            }
        }
    }

    Row {
        spacing: 12
        Column {
            width: view.labelWidth
            Repeater {
                model: view.model.rows
                delegate: Item {
                    required property var modelData
                    objectName: "waterfallRow"
                    width: view.labelWidth
                    height: view.rowHeight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + " " + modelData.duration
                    ToneText {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - durationText.implicitWidth - 8
                        elide: Text.ElideRight
                        text: modelData.label
                        font.pixelSize: Fonts.body
                        tone: modelData.tone
                    }
                    ToneText {
                        id: durationText
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.duration
                        font.pixelSize: Fonts.body
                        tone: modelData.tone
                    }
                }
            }
        }
        Item {
            id: bars
            objectName: "waterfallBars"
            width: view.barAreaWidth
            height: view.model.rowCount * view.rowHeight
            Accessible.ignored: true
            Repeater {
                model: {
                    view.model.revision
                    return view.model.ticks(bars.width)
                }
                delegate: ToneFill {
                    required property var modelData
                    x: modelData.lineX - 0.5
                    width: 1
                    height: bars.height
                    tone: Tone.Hairline
                }
            }
            Repeater {
                model: {
                    view.model.revision
                    return view.model.bars(bars.width, view.rowHeight, view.barHeight)
                }
                delegate: Rectangle {
                    required property var modelData
                    objectName: "waterfallBar_" + modelData.phase
                    x: modelData.x
                    y: modelData.y
                    width: modelData.width
                    height: modelData.height
                    color: barTone.color
                    FadedTone { id: barTone; tone: modelData.tone; alpha: modelData.alpha }
                }
            }
        }
    }

    Row {
        spacing: 12
        Item {
            objectName: "waterfallTotal"
            width: view.labelWidth
            height: view.rowHeight
            Accessible.role: Accessible.StaticText
            Accessible.name: InspectorTexts.t.total + " " + view.model.totalText
            ToneText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: InspectorTexts.t.total
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
                tone: view.model.totalTone
            }
            ToneText {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: view.model.totalText
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
                tone: view.model.totalTone
            }
        }
        Item {
            width: view.barAreaWidth
            height: view.rowHeight
            Accessible.ignored: true
            ToneFill {
                objectName: "waterfallTotalLine"
                anchors.verticalCenter: parent.verticalCenter
                width: {
                    view.model.revision
                    return view.model.totalWidth(parent.width)
                }
                height: 2
                tone: Tone.TextRule
            }
        }
    }

    ToneText {
        objectName: "waterfallNotes"
        visible: view.model.notes.length > 0
        width: view.width
        topPadding: 2
        wrapMode: Text.WordWrap
        text: view.model.notes
        font.pixelSize: Fonts.caption
        tone: Tone.Secondary
    }
}
