import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Map

// The floating card of the hovered item: its mark and title, the subtitle, and up to six labelled
// facts. `info` is the model's tooltip map; `infoTone` and `infoQuiet` its mark's.
ToneFill {
    id: tip
    required property var info
    required property int infoTone
    required property bool infoQuiet

    implicitWidth: Math.min(260, Math.max(190, column.implicitWidth + 20))
    implicitHeight: column.implicitHeight + 18
    width: implicitWidth
    height: implicitHeight
    tone: Tone.MapTooltip
    border.width: 1
    outline: Tone.MapTooltipOutline

    ColumnLayout {
        id: column
        x: 10
        y: 9
        width: tip.width - 20
        spacing: 0
        RowLayout {
            spacing: 7
            VerdictDiamond { tone: tip.infoTone; quiet: tip.infoQuiet }
            ToneText {
                objectName: "mapTooltipTitle"
                Layout.fillWidth: true
                text: tip.info.title ?? ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                tone: Tone.MapText
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        ToneText {
            Layout.topMargin: 1
            Layout.bottomMargin: 6
            Layout.fillWidth: true
            text: tip.info.subtitle ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            tone: Tone.MapTextSecondary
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
                ToneText {
                    Layout.alignment: Qt.AlignTop
                    text: modelData.label
                    textFormat: Text.PlainText
                    tone: Tone.MapTextSecondary
                    font.pixelSize: Fonts.caption
                }
                ToneText {
                    Layout.fillWidth: true
                    text: modelData.value
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.WrapAnywhere
                    tone: Tone.MapText
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
            }
        }
        }
        }
    }
}
