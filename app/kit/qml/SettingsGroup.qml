import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A captioned box of rows (its children, a Repeater's items each a row) with a hairline between
// rows and an optional footer note. An empty `title` or `footer` is none.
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
            implicitWidth: rows.implicitWidth
            implicitHeight: rows.implicitHeight
            ColumnLayout {
                id: rows
                width: parent.width
                spacing: 1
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
