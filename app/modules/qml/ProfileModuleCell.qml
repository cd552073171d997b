import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// A module cell of the profiles table: the dot, On or Off, the warning of a module the profile
// cannot turn on, and the underline while it differs from now.
Item {
    id: cellItem
    required property var cell
    required property var differing
    implicitHeight: cellRow.implicitHeight + 3
    Accessible.name: cell.spoken
    RowLayout {
        id: cellRow
        spacing: 6
        ToneFill {
            width: 8
            height: 8
            radius: 4
            tone: cellItem.cell.dotTone
            border.width: cellItem.cell.on ? 0 : 1
            outline: Tone.Tertiary
        }
        ToneText {
            text: cellItem.cell.text
            textFormat: Text.PlainText
            tone: cellItem.cell.textTone
            font.pixelSize: Fonts.callout
        }
        ToneSymbol {
            visible: cellItem.cell.missing
            name: "exclamationmark.triangle"
            size: 10
            tone: Tone.AmberMark
            HoverHandler { id: cellHover }
            ToolTip.visible: cellHover.hovered
            ToolTip.text: cellItem.cell.tip
        }
    }
    ToneFill {
        objectName: "differs-" + cellItem.cell.key
        visible: cellItem.differing.indexOf(cellItem.cell.key) >= 0
        anchors.bottom: parent.bottom
        width: cellRow.width
        height: 2
        tone: Tone.Tertiary
    }
}
