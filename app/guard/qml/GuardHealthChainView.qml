import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The guard's four set-up steps side by side, each done, current, failed or not yet: its mark,
// numbered title and what it takes, the current one with a bar along its top. Display only.
ToneFill {
    id: root
    required property var model

    objectName: "guardHealthChain"
    implicitHeight: steps.implicitHeight + 2
    border.width: 1
    outline: Tone.Hairline
    Accessible.role: Accessible.Grouping
    Accessible.name: root.model.stepsLabel

    // Equal cells as tall as the tallest, in a plain row: Qt 6.4's layouts can read a delegate a
    // rebuilding Repeater has freed.
    Row {
        id: steps
        x: 1
        y: 1
        width: parent.width - 2
        spacing: 0
        readonly property real cellHeight: {
            let tallest = 0
            for (let i = 0; i < children.length; ++i) tallest = Math.max(tallest, children[i].implicitHeight)
            return tallest
        }
        Repeater {
            id: stepsRepeater
            model: root.model.steps
            delegate: ToneFill {
                id: step
                required property var modelData
                required property int index
                objectName: "guardChainStep-" + modelData.step
                width: steps.width / Math.max(1, stepsRepeater.count)
                height: steps.cellHeight
                implicitHeight: column.implicitHeight + 18
                tone: modelData.fill
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.title
                Accessible.description: modelData.stateText
                ToneFill {
                    visible: step.index > 0
                    width: 1
                    height: parent.height
                    tone: Tone.Hairline
                }
                ToneFill {
                    visible: step.modelData.bar
                    width: parent.width
                    height: 2
                    tone: step.modelData.tint
                }
                ColumnLayout {
                    id: column
                    x: 10
                    y: 9
                    width: parent.width - 20
                    spacing: 2
                    RowLayout {
                        spacing: 6
                        Item {
                            implicitWidth: 12
                            implicitHeight: 12
                            Accessible.ignored: true
                            ToneSymbol {
                                anchors.centerIn: parent
                                visible: step.modelData.marked
                                name: step.modelData.symbol
                                size: 11
                                tone: step.modelData.tint
                            }
                            ToneFill {
                                anchors.centerIn: parent
                                visible: !step.modelData.marked
                                width: 9
                                height: 9
                                radius: 4.5
                                border.width: 1
                                outline: step.modelData.tint
                            }
                        }
                        ToneText {
                            objectName: "guardChainTitle-" + step.modelData.step
                            Layout.fillWidth: true
                            text: step.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: step.modelData.titleTone
                            font.pixelSize: Fonts.callout
                            font.weight: Font.Medium
                        }
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: step.modelData.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.caption
                    }
                }
            }
        }
    }
}
