import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// The newest denied connections, each with the rule that decides such a flow under the rules as
// they are now, and the way to every denial in Connections.
OverviewCard {
    id: card
    required property var model
    readonly property var rows: model.denials
    title: model.texts.denialsTitle

    ToneText {
        objectName: "nothingDenied"
        visible: card.rows.count === 0
        Layout.leftMargin: 16
        text: card.model.texts.nothingDenied
        textFormat: Text.PlainText
        tone: Tone.Tertiary
        font.pixelSize: Fonts.callout
    }
    // A plain column holds the rows: a layout must not see its repeated items come and go.
    Column {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8
        Repeater {
            model: card.rows
            delegate: Item {
                id: row
                required property var model
                objectName: "denialRow_" + row.model.host
                width: parent ? parent.width : 0
                implicitHeight: Math.max(lines.implicitHeight, 18)
                Accessible.role: Accessible.StaticText
                Accessible.name: row.model.accessible
                ToneText {
                    id: time
                    objectName: "denialTime"
                    y: 1
                    text: row.model.time
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                }
                AppIconView {
                    id: icon
                    objectName: "denialIcon_" + row.model.host
                    x: time.width + 8
                    path: row.model.iconPath
                    size: 18
                }
                Column {
                    id: lines
                    x: icon.x + icon.width + 8
                    width: row.width - x
                    spacing: 1
                    Row {
                        width: parent.width
                        ToneText {
                            objectName: "denialHost"
                            width: Math.min(implicitWidth, parent.width - port.implicitWidth)
                            text: row.model.host
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                            font.family: Fonts.monospace
                        }
                        ToneText {
                            id: port
                            text: row.model.port
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.callout
                            font.family: Fonts.monospace
                        }
                    }
                    ToneText {
                        objectName: "denialRule"
                        width: parent.width
                        text: row.model.rule
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.caption
                    }
                }
            }
        }
    }
    SquareButton {
        objectName: "showAllDenied"
        Layout.leftMargin: 12
        Layout.topMargin: 2
        Layout.bottomMargin: 12
        kind: SquareButtonStyle.Link
        text: card.model.texts.showAllDenied
        onClicked: card.model.showDeniedConnections()
    }
    Item { Layout.fillHeight: true; Layout.preferredHeight: 0 }
}
