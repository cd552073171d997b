import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Map

// The floating card of the hovered item: its mark and title, the subtitle, and up to six labelled
// facts. `info` is the model's tooltip map.
Rectangle {
    id: tip
    required property var info

    implicitWidth: Math.min(260, Math.max(190, column.implicitWidth + 20))
    implicitHeight: column.implicitHeight + 18
    width: implicitWidth
    height: implicitHeight
    color: MapColors.tooltipBackground
    border.width: 1
    border.color: MapColors.tooltipOutline

    ColumnLayout {
        id: column
        x: 10
        y: 9
        width: tip.width - 20
        spacing: 0
        RowLayout {
            spacing: 7
            VerdictDiamond { verdict: tip.info.verdict ?? 0; quiet: tip.info.quiet ?? false }
            Text {
                objectName: "mapTooltipTitle"
                Layout.fillWidth: true
                text: tip.info.title ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: MapColors.text
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        Text {
            Layout.topMargin: 1
            Layout.bottomMargin: 6
            Layout.fillWidth: true
            text: tip.info.subtitle ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: MapColors.textSecondary
            font.pixelSize: Fonts.caption
            font.family: Fonts.monospace
        }
        // The rows in a plain column: Qt 6.4's layouts can read a delegate a rebuilding Repeater
        // has freed.
        Item {
            Layout.fillWidth: true
            // As wide as the widest row wants, whatever width the rows are given.
            implicitWidth: {
                let widest = 0
                for (let i = 0; i < tipRows.children.length; ++i) widest = Math.max(widest, tipRows.children[i].implicitWidth)
                return widest
            }
            implicitHeight: tipRows.implicitHeight
        Column {
            id: tipRows
            width: parent.width
            spacing: 3
            Repeater {
            model: tip.info.rows ?? []
            RowLayout {
                required property var modelData
                width: tipRows.width
                spacing: 14
                Text {
                    Layout.alignment: Qt.AlignTop
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: MapColors.textSecondary
                    font.pixelSize: Fonts.caption
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData.value
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.WrapAnywhere
                    color: MapColors.text
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
            }
        }
        }
        }
    }
}
