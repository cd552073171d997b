import QtQuick
import Corvane.Kit

// The framed panel of a detail pane's rows (its children, a Repeater's items each a row), a
// hairline between neighbours, a sheen along the top and, with `edge` (not clear), a 3-point
// stripe of that colour on the leading edge. The rows bring their own padding (RowChrome).
// The rows go in a Column, never a layout: Qt 6.4's layouts can read a delegate a Repeater has
// just freed while it rebuilds, so each row is given the plate's width here instead.
Item {
    id: plate
    // The edge: the kit tone a model hands, the only colour a view gives.
    property int edgeTone: Tone.Clear
    readonly property color edge: Colors.toneColors[edgeTone]
    default property alias content: rows.data
    readonly property var rowItems: {
        const shown = []
        for (let i = 0; i < rows.visibleChildren.length; ++i) {
            const child = rows.visibleChildren[i]
            if (!(child instanceof Repeater)) shown.push(child)
        }
        return shown
    }

    implicitWidth: rowItems.reduce((widest, row) => Math.max(widest, row.implicitWidth), 0)
    // Summed here, not read from the Column, which measures only when it next places them.
    implicitHeight: rowItems.reduce((sum, row) => sum + row.height, 0) + Math.max(0, rowItems.length - 1) * rows.spacing

    Rectangle {
        anchors.fill: parent
        color: Colors.brandSurface
    }
    Column {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: rows
        width: parent.width
        spacing: 1
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                const row = children[i]
                if (!(row instanceof Repeater)) row.width = Qt.binding(() => rows.width > 0 ? rows.width : row.implicitWidth)
            }
        }
    }
    Repeater {
        model: Math.max(0, plate.rowItems.length - 1)
        delegate: Rectangle {
            required property int index
            objectName: "plateDivider" + index
            y: plate.rowItems[index + 1].y - 1
            width: plate.width
            height: 1
            color: Colors.brandHairline
        }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Colors.brandSheen
    }
    Rectangle {
        objectName: "plateOutline"
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        // The hairline, or a stronger line with increased contrast, like every framed box.
        border.color: Colors.boxOutline
    }
    Rectangle {
        objectName: "plateEdge"
        visible: plate.edge.a > 0
        width: 3
        height: parent.height
        color: plate.edge
    }
}
