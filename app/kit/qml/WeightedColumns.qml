import QtQuick
import Corvane.Kit

// Its children side by side in columns whose widths follow `weights` (1 for each child past the
// list), `spacing` apart, all as high as the row; when the width cannot give every column
// `minColumnWidth`, the same children stacked at the full width, `spacing` apart. KitLayouts
// computes the frames; this file only places them.
Item {
    id: columns
    required property var weights
    required property real spacing
    required property real minColumnWidth
    readonly property var childItems: {
        const shown = []
        for (let i = 0; i < children.length; ++i) if (children[i].visible) shown.push(children[i])
        return shown
    }
    readonly property var sizes: childItems.map(child => ({ width: child.implicitWidth, height: child.implicitHeight }))
    // Without a width of its own the layout takes its children's ideal widths.
    readonly property var natural: KitLayouts.weightedColumns(weights, spacing, minColumnWidth, -1, -1, sizes)
    // Side by side every child gets the row's height, which place() reads as granted.
    readonly property var layout: KitLayouts.weightedColumns(weights, spacing, minColumnWidth, width, -1, sizes)
    readonly property bool stacked: layout.stacked

    implicitWidth: natural.width
    implicitHeight: layout.height

    function place() {
        for (let i = 0; i < childItems.length && i < layout.frames.length; ++i) {
            const frame = layout.frames[i]
            childItems[i].x = frame.x
            childItems[i].y = frame.y
            childItems[i].width = frame.width
            childItems[i].height = layout.stacked ? frame.height : Math.max(frame.height, height)
        }
    }
    onLayoutChanged: place()
    onHeightChanged: place()
    Component.onCompleted: place()
}
