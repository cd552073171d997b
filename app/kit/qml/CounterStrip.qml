import QtQuick
import Corvane.Kit

// A row of counter cells (its children, a Repeater's items each a cell) that share the width and
// take the tallest one's height, with a hairline between neighbours, on a framed surface. The
// cells go in a Row, never a layout: Qt 6.4's layouts can read a delegate a Repeater has just
// freed while it rebuilds, so each cell is given its share and the strip's height here instead.
Item {
    id: strip
    default property alias cells: row.data
    readonly property var cellItems: {
        const shown = []
        for (let i = 0; i < row.visibleChildren.length; ++i) {
            const child = row.visibleChildren[i]
            if (!(child instanceof Repeater)) shown.push(child)
        }
        return shown
    }

    implicitWidth: cellItems.reduce((sum, cell) => sum + cell.implicitWidth, 0) + Math.max(0, cellItems.length - 1)
    implicitHeight: cellItems.reduce((tallest, cell) => Math.max(tallest, cell.implicitHeight), 0)
    readonly property real cellWidth: cellItems.length > 0 ? (width - (cellItems.length - 1) * row.spacing) / cellItems.length : 0

    Rectangle {
        anchors.fill: parent
        color: Colors.brandSurface
    }
    Row {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: row
        anchors.fill: parent
        spacing: 1
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                const cell = children[i]
                if (cell instanceof Repeater) continue
                cell.width = Qt.binding(() => {
                    if (strip.cellWidth <= 0) return cell.implicitWidth
                    // Whole-pixel edges, as the layout engine placed them.
                    const at = strip.cellItems.indexOf(cell)
                    const pitch = strip.cellWidth + row.spacing
                    return Math.round((at + 1) * pitch) - Math.round(at * pitch) - row.spacing
                })
                cell.height = Qt.binding(() => strip.height)
            }
        }
    }
    Repeater {
        model: Math.max(0, strip.cellItems.length - 1)
        delegate: Rectangle {
            required property int index
            objectName: "counterDivider" + index
            x: strip.cellItems[index + 1].x - 1
            width: 1
            height: strip.height
            color: Colors.brandHairline
        }
    }
    Rectangle {
        objectName: "counterOutline"
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        // The hairline, or a stronger line with increased contrast, like every framed box.
        border.color: Colors.boxOutline
    }
}
