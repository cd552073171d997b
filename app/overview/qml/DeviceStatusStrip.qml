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

    RowLayout {
        id: cells
        width: parent.width
        spacing: 0
        Repeater {
            model: strip.model.deviceCells
            delegate: RowLayout {
                id: cell
                required property var modelData
                required property int index
                objectName: "deviceCell" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.title + ", " + modelData.summary
                SymbolImage {
                    name: cell.modelData.symbol
                    size: 14
                    color: cell.modelData.inUse ? Colors.brandAmber : Colors.tertiaryText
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
                    color: cell.modelData.inUse ? Colors.brandAmber : Colors.secondaryText
                    font.pixelSize: Fonts.callout
                }
            }
        }
    }
}
