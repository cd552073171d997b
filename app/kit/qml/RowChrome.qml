import QtQuick
import QtQuick.Layouts

// A plate row's padding: 16 points left and right, 10 above and below, across the full width
// offered, at the content's own height. The content is its one child.
Item {
    id: chrome
    default property alias content: inner.data
    readonly property Item contentItem: inner.children.length > 0 ? inner.children[0] : null

    Layout.fillWidth: true
    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + 32
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + 20

    Item {
        id: inner
        x: 16
        y: 10
        width: chrome.width - 32
        height: chrome.height - 20
        Binding {
            target: chrome.contentItem
            when: chrome.contentItem !== null
            property: "width"
            value: inner.width
        }
    }
}
