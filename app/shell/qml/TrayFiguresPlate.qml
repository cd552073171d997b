import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The geek panel's five counters over the connection log and the prompt queue.
HairlineBox {
    id: root
    required property var model

    objectName: "menuFiguresPlate"
    padding: 0
    fill: false
    raised: false
    implicitHeight: cells.implicitHeight
    // Its width is the panel's (the panel's layout fills it), never the cells' it shares out.
    implicitWidth: 0

    // A Row, not a layout (a Repeater straight in a layout can crash Qt 6.4): equal shares.
    Row {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: cells
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        // The five places stay; each redraw only changes their texts.
        Repeater {
            id: figureCells
            model: root.model.figures.length
            delegate: Item {
                id: cell
                required property int index
                readonly property var modelData: root.model.figures[index] || ({ label: "", value: "", delta: "", swatch: -1, tone: 0, accessibleLabel: "" })
                objectName: "menuFigureCell"
                implicitWidth: column.implicitWidth + 16
                width: cells.width / figureCells.count
                y: (cells.height - height) / 2
                implicitHeight: column.implicitHeight + 20
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.accessibleLabel
                ToneFill {
                    visible: cell.index > 0
                    width: 1
                    y: 10
                    height: parent.height - 20
                    tone: Tone.Hairline
                }
                ColumnLayout {
                    id: column
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: 12
                    anchors.rightMargin: 4
                    anchors.topMargin: 10
                    spacing: 3
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        ToneFill {
                            visible: cell.modelData.swatch >= 0
                            width: 6
                            height: 6
                            tone: cell.modelData.swatchFill
                        }
                        ToneText {
                            Layout.fillWidth: true
                            text: cell.modelData.label
                            font.pixelSize: Fonts.footnote
                            tone: Tone.Secondary
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Fonts.micro
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        objectName: "menuFigureValue"
                        Layout.fillWidth: true
                        text: cell.modelData.value
                        font.pixelSize: Fonts.display
                        font.weight: Font.Medium
                        font.letterSpacing: -0.6
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: Fonts.callout
                        color: valueLook.ink
                        ToneColor {
                            id: valueTone
                            tone: cell.modelData.tone
                        }
                        InteractionColors {
                            id: valueLook
                            look: InteractionColors.Dimmable
                            selected: root.model.figuresDimmed
                            tint: valueTone.color
                        }
                    }
                    ToneText {
                        objectName: "menuFigureDelta"
                        text: cell.modelData.delta
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                        tone: Tone.Tertiary
                    }
                }
            }
        }
    }
}
