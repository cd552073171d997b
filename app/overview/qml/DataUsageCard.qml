import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The last 30 days' data, download under upload per day, with the total; a line instead while
// nothing was measured.
OverviewCard {
    id: card
    required property var model
    readonly property var usage: model.usage
    title: model.texts.usageTitle
    detail: model.texts.usageDetail
    trailing: Text {
        objectName: "usageTotal"
        visible: card.usage.totalText.length > 0
        text: card.usage.totalText
        textFormat: Text.PlainText
        color: Colors.text
        font.pixelSize: Fonts.callout
        font.weight: Font.Medium
    }

    Text {
        objectName: "usageEmpty"
        visible: card.usage.totalText.length === 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: card.usage.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Colors.tertiaryText
        font.pixelSize: Fonts.callout
    }
    Row {
        objectName: "usageChart"
        visible: card.usage.totalText.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.preferredHeight: 130
        spacing: 2
        Accessible.role: Accessible.Chart
        Accessible.name: card.usage.summary
        Repeater {
            model: card.usage.columns
            delegate: Item {
                id: column
                required property var modelData
                width: Math.max(2, (parent.width - 2 * 29) / 30)
                height: 130
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: column.modelData.downFraction * parent.height
                    color: Colors.brandAccent
                }
                Rectangle {
                    y: parent.height * (1 - column.modelData.downFraction - column.modelData.upFraction)
                    width: parent.width
                    height: column.modelData.upFraction * parent.height
                    color: Colors.brandSecondaryText
                }
            }
        }
    }
    UsageLegend {
        visible: card.usage.totalText.length > 0
        Layout.leftMargin: 16
        Layout.bottomMargin: 14
        texts: card.model.texts
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 4 }
}
