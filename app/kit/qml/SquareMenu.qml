import QtQuick
import QtQuick.Controls
import Corvane.Kit

// The pull-down menu button matching SquareButton: its title and chevron in `tint`, always at its
// own size (the title is never cut). The items are its children (MenuItem, MenuSeparator); each
// runs its own action.
Rectangle {
    id: control
    required property string title
    // The tint: the kit tone a model hands, the only colour a view gives.
    property int tone: Tone.Clear
    readonly property color tint: Colors.toneColors[tone]
    default property alias content: menu.contentData
    readonly property bool open: menu.opened
    // For items made at run time (an Instantiator's insertItem).
    readonly property Menu popup: menu

    implicitWidth: row.implicitWidth + 2 * look.paddingHorizontal
    implicitHeight: row.implicitHeight + 2 * look.paddingVertical
    width: implicitWidth
    height: implicitHeight
    color: look.fill
    border.width: 1
    border.color: look.border
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: title

    SquareMenuStyle {
        id: look
        tint: control.tint
    }
    Row {
        id: row
        x: look.paddingHorizontal
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "squareMenuTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: control.title
            textFormat: Text.PlainText
            color: look.textColor
            font.pixelSize: Math.round(look.fontSize)
        }
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            color: look.textColor
            size: 10
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: menu.opened ? menu.close() : menu.popup(control, 0, control.height)
    }
    Menu {
        id: menu
        objectName: "squareMenuPopup"
        // As wide as its widest item: the style's fixed width would cut a long item's text.
        width: {
            let widest = 0;
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i);
                if (item)
                    widest = Math.max(widest, item.implicitWidth);
            }
            return Math.max(implicitWidth, widest + leftPadding + rightPadding);
        }
    }
}
