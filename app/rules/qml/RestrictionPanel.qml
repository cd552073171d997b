import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// Travel Mode and Network Lock as two rows with their sentence and switch: side by side with a
// vertical rule when the width holds both, else stacked with a hairline between.
HairlineBox {
    id: panel
    required property RestrictionControlModel travel
    required property RestrictionControlModel lock
    readonly property bool sideBySide: width >= 2 * 320

    padding: 0
    fill: true
    raised: false

    implicitWidth: 200
    implicitHeight: sideBySide ? Math.max(travelRow.implicitHeight, lockRow.implicitHeight)
                               : travelRow.implicitHeight + lockRow.implicitHeight + 1

    Item {
        Item {
            id: travelRow
            objectName: "travelRow"
            width: panel.sideBySide ? (parent.width - 1) / 2 : parent.width
            implicitHeight: travelContent.implicitHeight + 26
            RestrictionRow {
                id: travelContent
                x: 16
                y: 13
                width: parent.width - 32
                model: panel.travel
                symbol: "airplane"
                tone: Tone.AmberMark
            }
        }
        SplitDivider {
            objectName: "panelDivider"
            x: panel.sideBySide ? travelRow.width : 0
            y: panel.sideBySide ? 0 : travelRow.implicitHeight
            width: panel.sideBySide ? 1 : parent.width
            height: panel.sideBySide ? parent.height : 1
            sideBySide: panel.sideBySide
        }
        Item {
            id: lockRow
            objectName: "lockRow"
            x: panel.sideBySide ? travelRow.width + 1 : 0
            y: panel.sideBySide ? 0 : travelRow.implicitHeight + 1
            width: panel.sideBySide ? (parent.width - 1) / 2 : parent.width
            implicitHeight: lockContent.implicitHeight + 26
            RestrictionRow {
                id: lockContent
                x: 16
                y: 13
                width: parent.width - 32
                model: panel.lock
                symbol: "lock"
                tone: Tone.Red
            }
        }
    }
}
