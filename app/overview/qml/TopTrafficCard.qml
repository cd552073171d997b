import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// The programs moving the most data now, in their steady order, a click opening one in Apps.
OverviewCard {
    id: card
    required property var model
    title: model.texts.topTrafficTitle
    detail: model.texts.topTrafficDetail

    ToneText {
        objectName: "topTrafficEmpty"
        visible: card.model.topTraffic.count === 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: card.model.topTrafficEmpty
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Tertiary
        font.pixelSize: Fonts.callout
    }
    // A plain column holds the rows: a layout must not see its repeated items come and go.
    Column {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 10
        Repeater {
        model: card.model.topTraffic
        delegate: Item {
            id: row
            required property var model
            objectName: "trafficRow_" + row.model.title
            width: parent ? parent.width : 0
            implicitHeight: line.implicitHeight
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.model.openTrafficRow(row.model.id)
            }
            RowLayout {
                id: line
                anchors.fill: parent
                spacing: 10
                AppIconView {
                    objectName: "trafficIcon_" + row.model.title
                    path: row.model.iconPath
                    size: 18
                }
                ToneText {
                    objectName: "trafficName"
                    Layout.preferredWidth: 96
                    text: row.model.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                }
                UsageBar {
                    Layout.fillWidth: true
                    implicitHeight: 4
                    downFraction: row.model.downFraction
                    upFraction: row.model.upFraction
                }
                ToneText {
                    objectName: "trafficFigure"
                    Layout.preferredWidth: 80
                    horizontalAlignment: Text.AlignRight
                    text: row.model.figure
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        }
    }
    UsageLegend {
        visible: card.model.topTraffic.count > 0
        Layout.leftMargin: 16
        texts: card.model.texts
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 4 }
}
