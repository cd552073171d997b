import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The framed panel of a detail pane's rows (its children, a Repeater's items each a row), a
// hairline between neighbours, a sheen along the top and, with `edge` (not clear), a 3-point
// stripe of that colour on the leading edge. The rows bring their own padding (RowChrome).
Item {
    id: plate
    property color edge: "transparent"
    default property alias content: rows.data
    readonly property var rowItems: {
        const shown = []
        for (let i = 0; i < rows.visibleChildren.length; ++i) {
            const child = rows.visibleChildren[i]
            if (!(child instanceof Repeater)) shown.push(child)
        }
        return shown
    }

    implicitWidth: rows.implicitWidth
    implicitHeight: rows.implicitHeight

    Rectangle {
        anchors.fill: parent
        color: Colors.brandSurface
    }
    ColumnLayout {
        id: rows
        width: parent.width
        spacing: 1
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
