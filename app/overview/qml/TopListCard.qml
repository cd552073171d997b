import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// The busiest hosts or programs by connections: the name with its denied count and total, and
// under it a bar split into allowed, asked and denied against the busiest row.
OverviewCard {
    id: card
    required property var model
    required property var rows
    required property string kind
    property bool opensPrograms: false
    // Host names read best in a fixed-width face.
    property bool monospaced: false
    detail: model.texts.topListDetail

    ToneText {
        visible: card.rows.count === 0
        Layout.leftMargin: 16
        text: card.model.texts.noData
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
        model: card.rows
        delegate: Item {
            id: row
            required property var model
            objectName: card.kind + "Row_" + row.model.title
            width: parent ? parent.width : 0
            implicitHeight: line.implicitHeight
            MouseArea {
                anchors.fill: parent
                enabled: card.opensPrograms
                cursorShape: card.opensPrograms ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: card.model.openProgram(row.model.key)
            }
            Column {
                id: line
                width: parent.width
                spacing: 4
                RowLayout {
                    width: parent.width
                    spacing: 8
                    AppIconView {
                        objectName: card.kind + "Icon_" + row.model.title
                        visible: card.opensPrograms
                        path: row.model.iconPath
                        size: 16
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: row.model.title
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.family: Fonts.family(card.monospaced)
                    }
                    ToneText {
                        objectName: "deniedCount"
                        visible: row.model.denied > 0
                        text: row.model.denied + card.model.texts.deniedSuffix
                        textFormat: Text.PlainText
                        tone: Tone.Red
                        font.pixelSize: Fonts.caption
                    }
                    ToneText {
                        Layout.minimumWidth: 36
                        horizontalAlignment: Text.AlignRight
                        text: row.model.countText
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                    }
                }
                Item {
                    width: parent.width
                    height: 4
                    ToneFill { anchors.fill: parent; tone: Tone.Well }
                    VerdictShareBar {
                        width: Math.max(1, parent.width * row.model.fraction)
                        barHeight: parent.height
                        tally: ({ allowed: row.model.allowed, denied: row.model.denied,
                                  asked: row.model.asked })
                    }
                }
            }
        }
        }
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 10 }
}
