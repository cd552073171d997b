import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A captioned box of rows (its children, a Repeater's items each a row) with a hairline between
// rows and an optional footer note. An empty `title` or `footer` is none. The rows go in a
// Column, never a layout: Qt 6.4's layouts can read a delegate a Repeater has just freed while it
// rebuilds, so each row is given the box's width here instead.
ColumnLayout {
    id: group
    required property string title
    required property string footer
    default property alias content: rows.data
    // The rows as laid out: the children that show, a Repeater itself not among them.
    readonly property var rowItems: {
        const shown = []
        for (let i = 0; i < rows.visibleChildren.length; ++i) {
            const child = rows.visibleChildren[i]
            if (!(child instanceof Repeater)) shown.push(child)
        }
        return shown
    }

    spacing: 0
    Layout.fillWidth: true

    CapLabel {
        objectName: "settingsGroupTitle"
        visible: group.title.length > 0
        text: group.title
        Layout.bottomMargin: 6
    }
    HairlineBox {
        Layout.fillWidth: true
        padding: 0
        fill: false
        raised: false
        Item {
            width: parent.width
            implicitWidth: group.rowItems.reduce((widest, row) => Math.max(widest, row.implicitWidth), 0)
            // Summed here, not read from the Column, which measures only when it next places them.
            implicitHeight: group.rowItems.reduce((sum, row) => sum + row.height, 0) + Math.max(0, group.rowItems.length - 1) * rows.spacing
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
                model: Math.max(0, group.rowItems.length - 1)
                delegate: Rectangle {
                    required property int index
                    objectName: "settingsDivider" + index
                    y: group.rowItems[index + 1].y - 1
                    width: parent.width
                    height: 1
                    color: Colors.brandHairline
                }
            }
        }
    }
    Text {
        objectName: "settingsGroupFooter"
        visible: group.footer.length > 0
        Layout.topMargin: 7
        Layout.maximumWidth: 560
        Layout.fillWidth: true
        text: group.footer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Colors.secondaryText
        font.pixelSize: Fonts.body
    }
}
