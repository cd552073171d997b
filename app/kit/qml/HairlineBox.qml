import QtQuick
import Corvane.Kit

// The standard framed box of panes and cards: the content inset by `padding` on a surface (raised
// or not), a one-point sheen along the top edge and a one-point outline inside the bounds. With
// `fill` the content takes the box's whole inner size; without it the content keeps its own size.
Item {
    id: box
    required property real padding
    required property bool fill
    required property bool raised
    default property alias content: inner.data
    readonly property Item contentItem: inner.children.length > 0 ? inner.children[0] : null

    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + 2 * padding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + 2 * padding

    Rectangle {
        objectName: "boxFill"
        anchors.fill: parent
        color: fillLook.fill
        InteractionColors { id: fillLook; look: InteractionColors.Box; selected: box.raised }
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: box.padding
        Binding {
            target: box.contentItem
            when: box.fill && box.contentItem !== null
            property: "width"
            value: inner.width
        }
        Binding {
            target: box.contentItem
            when: box.fill && box.contentItem !== null
            property: "height"
            value: inner.height
        }
    }
    Rectangle {
        objectName: "boxSheen"
        width: parent.width
        height: 1
        color: Colors.brandSheen
    }
    Rectangle {
        objectName: "boxOutline"
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Colors.boxOutline
    }
}
