import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit

// Editable name/value rows: a checkbox, the name, a hairline, the value (a variable field with
// the table's variables) and a remove button per row, each row over a hairline; a row that is off
// is drawn at its model's opacity and stays editable. "Add" under the rows appends an empty row.
Column {
    id: table
    required property var model

    spacing: 0

    Repeater {
        model: table.model
        delegate: Column {
            id: pairRow
            required property string key
            required property string name
            required property string value
            required property bool on
            required property real rowOpacity
            required property int index
            objectName: "pairRow_" + index
            width: table.width

            Item {
                width: parent.width
                height: 28
                opacity: pairRow.rowOpacity
                Row {
                    x: 12
                    width: parent.width - 24
                    height: parent.height
                    spacing: 8
                    ComposerCheckBox {
                        objectName: "pairEnabled"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: pairRow.on
                        onToggled: (on) => table.model.setEnabled(pairRow.key, on)
                    }
                    PlainField {
                        objectName: "pairName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 180
                        text: pairRow.name
                        placeholder: table.model.namePlaceholder
                        onEdited: (t) => table.model.setName(pairRow.key, t)
                    }
                    ToneFill {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 18
                        tone: Tone.Hairline
                    }
                    VariableTextField {
                        objectName: "pairValue"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 180 - 14 - 1 - 18 - 4 * 8
                        text: pairRow.value
                        placeholder: table.model.valuePlaceholder
                        variables: table.model.variables
                        onEdited: (t) => table.model.setValue(pairRow.key, t)
                    }
                    RemoveButton {
                        objectName: "pairRemove"
                        anchors.verticalCenter: parent.verticalCenter
                        help: table.model.removeHelp
                        onClicked: table.model.remove(pairRow.key)
                    }
                }
            }
            ToneFill {
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }
    }
    Item {
        width: table.width
        height: 28
        ComposerLinkButton {
            objectName: "pairAdd"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            text: table.model.addTitle
            symbol: "plus"
            onClicked: table.model.add()
        }
    }
}
