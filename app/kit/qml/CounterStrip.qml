import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A row of counter cells (its children, a Repeater's items each a cell) that share the width and
// take the tallest one's height, with a hairline between neighbours, on a framed surface.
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
    implicitHeight: row.implicitHeight

    Rectangle {
        anchors.fill: parent
        color: Colors.brandSurface
    }
    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 1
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
