import QtQuick
import Corvane.Kit

// Labelled facts in two columns, `facts` a list of { label, value }: the labels secondary, the
// values wrapping in the remaining width, each row aligned on its first baseline. The rows are
// placed by a Column, not a layout (Qt 6.4's layouts can read a delegate a Repeater has just
// freed while it rebuilds): the label column as wide as the widest label.
Item {
    id: grid
    required property var facts
    readonly property real columnSpacing: 20
    readonly property real labelWidth: {
        let widest = 0
        for (let i = 0; i < factRows.count; ++i) {
            const row = factRows.itemAt(i)
            if (row) widest = Math.max(widest, row.labelWidth)
        }
        return widest
    }
    readonly property real valueWidth: {
        let widest = 0
        for (let i = 0; i < factRows.count; ++i) {
            const row = factRows.itemAt(i)
            if (row) widest = Math.max(widest, row.valueWidth)
        }
        return widest
    }

    implicitWidth: factRows.count > 0 ? labelWidth + columnSpacing + valueWidth : 0
    implicitHeight: rows.implicitHeight

    Column {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: rows
        width: parent.width
        spacing: 7
        Repeater {
            id: factRows
            model: grid.facts
            delegate: Item {
                id: factRow
                required property var modelData
                required property int index
                readonly property real labelWidth: label.implicitWidth
                // Measured apart from the wrapping text, whose own implicit width follows the
                // width it is given: reading it here would loop through the row's width.
                readonly property real valueWidth: Math.ceil(valueMetrics.advanceWidth)
                implicitWidth: grid.labelWidth + grid.columnSpacing + valueWidth
                width: rows.width > 0 ? rows.width : implicitWidth
                // Both in one font, so their first baselines meet with their tops level.
                height: Math.max(label.height, value.height)
                Text {
                    id: label
                    objectName: "factLabel" + factRow.index
                    text: factRow.modelData.label
                    textFormat: Text.PlainText
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.body
                    Accessible.name: factRow.modelData.label + ", " + factRow.modelData.value
                }
                TextMetrics {
                    id: valueMetrics
                    font: value.font
                    text: factRow.modelData.value
                }
                Text {
                    id: value
                    objectName: "factValue" + factRow.index
                    x: Math.ceil(grid.labelWidth) + grid.columnSpacing
                    width: Math.max(0, factRow.width - x)
                    text: factRow.modelData.value
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Colors.text
                    font.pixelSize: Fonts.body
                    Accessible.ignored: true
                }
            }
        }
    }
}
