import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The programs that moved the most data since launch or over the last 30 days, with their
// download and upload bars.
OverviewCard {
    id: card
    required property var model
    readonly property var data: model.dataPerApp
    title: model.texts.dataPerAppTitle
    trailing: FlatSegmented {
        objectName: "dataRange"
        label: card.model.texts.range
        options: [
            { value: false, title: card.model.texts.sinceLaunch, tone: Tone.Accent },
            { value: true, title: card.model.texts.last30Days, tone: Tone.Accent }
        ]
        selection: card.data.last30
        onPicked: value => card.model.setDataLast30(value)
    }

    ToneText {
        objectName: "dataPerAppEmpty"
        visible: card.data.rows.length === 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: card.data.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Tertiary
        font.pixelSize: Fonts.callout
    }
    Column {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 10
        Repeater {
            model: card.data.rows
            delegate: RowLayout {
                id: row
                required property var modelData
                objectName: "dataRow_" + modelData.name
                width: parent ? parent.width : 0
                spacing: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.accessible
                ToneText {
                    Layout.preferredWidth: 84
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                }
                UsageBar {
                    Layout.fillWidth: true
                    implicitHeight: 6
                    downFraction: row.modelData.downFraction
                    upFraction: row.modelData.upFraction
                }
                ToneText {
                    objectName: "dataTotal"
                    Layout.preferredWidth: 72
                    horizontalAlignment: Text.AlignRight
                    text: row.modelData.total
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
    }
    UsageLegend {
        visible: card.data.rows.length > 0
        Layout.leftMargin: 16
        Layout.bottomMargin: 14
        texts: card.model.texts
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 0 }
}
