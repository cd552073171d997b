import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// Whether the camera and the microphone are in use, and by whom: two cells side by side, the one
// in use in amber.
HairlineBox {
    id: strip
    required property var model
    padding: 0
    fill: true
    raised: false
    implicitHeight: cells.implicitHeight

    // A Row, not a layout (a Repeater straight in a layout can crash Qt 6.4): equal shares, each
    // cell inset 16 at the sides and 10 above and below.
    Row {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: cells
        width: parent.width
        spacing: 32
        leftPadding: 16
        rightPadding: 16
        topPadding: 10
        bottomPadding: 10
        Repeater {
            id: deviceCells
            model: strip.model.deviceCells
            delegate: RowLayout {
                id: cell
                required property var modelData
                required property int index
                objectName: "deviceCell" + index
                width: cells.width > 0 ? cells.width / deviceCells.count - 32 : implicitWidth
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.title + ", " + modelData.summary
                SymbolImage {
                    name: cell.modelData.symbol
                    size: 14
                    color: Colors.toneColors[cell.modelData.symbolTone]
                }
                Text {
                    text: cell.modelData.title
                    textFormat: Text.PlainText
                    color: Colors.text
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "deviceSummary"
                    Layout.fillWidth: true
                    text: cell.modelData.summary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Colors.toneColors[cell.modelData.summaryTone]
                    font.pixelSize: Fonts.callout
                }
            }
        }
    }
}
