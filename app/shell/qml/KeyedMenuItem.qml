import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Corvane.Kit

// A window menu's item with its key on the right ("Ctrl+6"), which the style's own item leaves
// out. The text goes through Qt's mnemonic reading, so a doubled "&" shows as one.
MenuItem {
    id: item
    readonly property string keys: item.action && item.action.shortcut ? String(item.action.shortcut) : ""

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 26
        color: itemLook.fill
        InteractionColors { id: itemLook; look: InteractionColors.MenuItem; selected: item.highlighted; enabled: item.enabled }
    }

    contentItem: RowLayout {
        spacing: 24
        IconLabel {
            Layout.fillWidth: true
            leftPadding: item.checkable && !item.mirrored ? item.indicator.width + item.spacing : 0
            rightPadding: item.subMenu && !item.mirrored ? item.arrow.width + item.spacing : 0
            text: item.text
            font: item.font
            // The window's colours, so the menu follows dark mode; a disabled item reads as one.
            color: itemLook.ink
            alignment: Qt.AlignLeft | Qt.AlignVCenter
            display: AbstractButton.TextOnly
        }
        ToneText {
            objectName: "menuItemKeys"
            visible: item.keys.length > 0
            text: item.keys
            font.pixelSize: Fonts.callout
            tone: Tone.Secondary
            verticalAlignment: Text.AlignVCenter
        }
    }
}
