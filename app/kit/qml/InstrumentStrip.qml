import QtQuick
import Corvane.Kit

// A framed band: the lead block, then figure cells (its children) between hairline dividers; when
// the width offered cannot hold the lead and every cell at its least width, the lead moves above
// the cells. KitLayouts computes where everything goes; this file only places it.
Item {
    id: strip
    required property real leadWidth
    required property real cellMinWidth
    required property Item lead
    default property alias cells: cellArea.data
    readonly property var cellItems: {
        const shown = []
        for (let i = 0; i < cellArea.visibleChildren.length; ++i) shown.push(cellArea.visibleChildren[i])
        return shown
    }
    readonly property var layout: KitLayouts.instrumentStrip(width, leadWidth, cellMinWidth,
        lead ? lead.implicitWidth : 0, lead ? lead.implicitHeight : 0,
        cellItems.map(cell => ({ width: cell.implicitWidth, height: cell.implicitHeight })))
    readonly property bool stacked: layout.stacked

    implicitWidth: 600
    implicitHeight: layout.height

    function place() {
        if (lead) {
            lead.parent = leadArea
            lead.x = 0
            lead.y = 0
            lead.width = layout.leadWidth
        }
        for (let i = 0; i < cellItems.length; ++i) {
            cellItems[i].x = layout.cellX[i]
            cellItems[i].width = layout.cellWidth
            cellItems[i].height = layout.rowHeight
        }
    }
    onLayoutChanged: place()
    Component.onCompleted: place()

    Rectangle {
        anchors.fill: parent
        color: Colors.brandSurface
    }
    Item {
        id: leadArea
        width: strip.layout.leadWidth
        height: strip.lead ? strip.lead.implicitHeight : 0
    }
    Rectangle {
        objectName: "stripHairline"
        visible: strip.stacked
        y: strip.layout.cellsY - 1
        width: strip.width
        height: 1
        color: Colors.quaternaryText
    }
    Item {
        id: cellArea
        y: strip.layout.cellsY
        width: strip.width
        height: strip.layout.rowHeight
    }
    Repeater {
        model: strip.layout.dividerX
        delegate: Rectangle {
            required property real modelData
            required property int index
            objectName: "stripDivider" + index
            x: modelData
            y: strip.layout.cellsY
            width: 1
            height: strip.layout.rowHeight
            color: Colors.brandHairline
        }
    }
    Rectangle {
        width: strip.width
        height: 1
        color: Colors.brandSheen
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Colors.brandHairline
    }
}
