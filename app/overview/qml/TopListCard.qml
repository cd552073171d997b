import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The busiest hosts or programs by connections, each bar split into allowed, asked and blocked.
OverviewCard {
    id: card
    required property var model
    required property var rows
    required property string kind
    property bool opensPrograms: false
    detail: model.texts.topListDetail

    Text {
        visible: card.rows.length === 0
        Layout.leftMargin: 16
        text: card.model.texts.noConnections
        color: Colors.tertiaryText
        font.pixelSize: Fonts.callout
    }
    // A plain column holds the rows: a layout must not see its repeated items come and go.
    Column {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 10
        Repeater {
        model: card.rows
        delegate: Item {
            id: row
            required property var modelData
            objectName: card.kind + "Row_" + modelData.title
            width: parent ? parent.width : 0
            implicitHeight: line.implicitHeight
            MouseArea {
                anchors.fill: parent
                enabled: card.opensPrograms
                cursorShape: card.opensPrograms ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: card.model.openProgram(row.modelData.key)
            }
            RowLayout {
                id: line
                anchors.fill: parent
                spacing: 10
                Text {
                    Layout.preferredWidth: 130
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Colors.text
                    font.pixelSize: Fonts.callout
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 5
                    Rectangle { anchors.fill: parent; color: Colors.brandWell }
                    VerdictShareBar {
                        width: Math.max(1, parent.width * row.modelData.fraction)
                        barHeight: parent.height
                        tally: ({ allowed: row.modelData.allowed, denied: row.modelData.denied,
                                  asked: row.modelData.asked })
                    }
                }
                Text {
                    Layout.preferredWidth: 40
                    horizontalAlignment: Text.AlignRight
                    text: row.modelData.countText
                    textFormat: Text.PlainText
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.callout
                }
            }
        }
        }
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 10 }
}
