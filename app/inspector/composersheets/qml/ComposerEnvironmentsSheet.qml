import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The environments sheet's content: the environments at the left with add and delete under
// them, a hairline, and at the right the picked environment's name and variables, or a line
// asking to pick one.
Item {
    id: sheet
    required property var model

    Item {
        id: side
        width: 190
        height: parent.height
        ListView {
            id: list
            objectName: "environmentList"
            width: parent.width
            height: parent.height - tools.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.model.rows
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: "environmentRow_" + index
                width: list.width
                height: 28
                color: rowLook.fill
                InteractionColors {
                    id: rowLook
                    look: InteractionColors.RailItem
                    selected: row.modelData.selected
                    hovered: rowArea.containsMouse
                }
                Text {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Fonts.body
                    color: rowLook.ink
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: sheet.model.select(row.modelData.key)
                }
            }
        }
        Row {
            id: tools
            x: 8
            y: list.height + 8
            height: add.implicitHeight + 16
            spacing: 8
            SquareButton {
                id: add
                objectName: "environmentAdd"
                width: 28
                kind: SquareButtonStyle.Normal
                text: ""
                Accessible.name: sheet.model.addHelp
                onClicked: sheet.model.add()
                SymbolImage {
                    anchors.centerIn: parent
                    name: "plus"
                    size: 12
                }
            }
            SquareButton {
                objectName: "environmentDelete"
                width: 28
                kind: SquareButtonStyle.Normal
                text: ""
                enabled: sheet.model.canDelete
                Accessible.name: sheet.model.deleteHelp
                onClicked: sheet.model.deleteSelected()
                SymbolImage {
                    anchors.centerIn: parent
                    name: "minus"
                    size: 12
                }
            }
        }
    }
    ToneFill {
        id: divider
        x: side.width
        width: 1
        height: parent.height
        tone: Tone.Hairline
    }
    Item {
        x: divider.x + 1
        width: parent.width - x
        height: parent.height
        ToneText {
            objectName: "environmentEmpty"
            anchors.centerIn: parent
            visible: !sheet.model.hasDraft
            text: sheet.model.emptyText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
        Column {
            visible: sheet.model.hasDraft
            x: 14
            y: 14
            width: parent.width - 28
            height: parent.height - 28
            spacing: 10
            BorderedField {
                objectName: "environmentName"
                width: 240
                text: sheet.model.name
                placeholder: sheet.model.namePlaceholder
                font.pixelSize: Fonts.body
                onEdited: (t) => sheet.model.setName(t)
            }
            ScrollView {
                width: parent.width
                height: parent.height - 24 - caption.height - 20
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                contentWidth: availableWidth
                PairTable {
                    objectName: "environmentVariables"
                    // Clear of the scroll bar, which is always shown.
                    width: parent.width - 14
                    model: sheet.model.variables
                }
            }
            ToneText {
                id: caption
                width: parent.width
                text: sheet.model.caption
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
        }
    }
}
