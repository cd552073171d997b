import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The multipart parts: a checkbox, the name, then a text value with "File..." or a file's name
// (its full path as help) with "Text", and a remove button per row; "Add field" and "Add file"
// under the rows.
Column {
    id: table
    required property var model

    spacing: 0

    Repeater {
        model: table.model
        delegate: Column {
            id: partRow
            required property string key
            required property string name
            required property string value
            required property bool on
            required property bool isFile
            required property string fileName
            required property string filePath
            required property int index
            objectName: "partRow_" + index
            width: table.width

            Item {
                width: parent.width
                height: 28
                Row {
                    x: 12
                    width: parent.width - 24
                    height: parent.height
                    spacing: 8
                    ComposerCheckBox {
                        objectName: "partEnabled"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: partRow.on
                        onToggled: (on) => table.model.setEnabled(partRow.key, on)
                    }
                    PlainField {
                        objectName: "partName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 160
                        text: partRow.name
                        placeholder: table.model.namePlaceholder
                        onEdited: (t) => table.model.setName(partRow.key, t)
                    }
                    ToneFill {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 18
                        tone: Tone.Hairline
                    }
                    Row {
                        visible: partRow.isFile
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        ToneSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "doc"
                            size: 13
                            tone: Tone.Secondary
                        }
                        ToneText {
                            id: fileLabel
                            objectName: "partFileName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 260)
                            text: partRow.fileName
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font: Fonts.fixedBody
                            tone: Tone.Primary
                            HoverHandler { id: fileHover }
                            ToolTip.visible: fileHover.hovered
                            ToolTip.text: partRow.filePath
                        }
                        ComposerLinkButton {
                            objectName: "partUseText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: table.model.textTitle
                            onClicked: table.model.useText(partRow.key)
                        }
                    }
                    Row {
                        visible: !partRow.isFile
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        PlainField {
                            objectName: "partValue"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 260
                            text: partRow.value
                            placeholder: table.model.valuePlaceholder
                            onEdited: (t) => table.model.setValue(partRow.key, t)
                        }
                        ComposerLinkButton {
                            objectName: "partChooseFile"
                            anchors.verticalCenter: parent.verticalCenter
                            text: table.model.fileTitle
                            onClicked: table.model.chooseFile(partRow.key)
                        }
                    }
                }
                RemoveButton {
                    objectName: "partRemove"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    help: table.model.removeHelp
                    onClicked: table.model.remove(partRow.key)
                }
            }
            ToneFill {
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }
    }
    Row {
        x: 8
        height: 28
        spacing: 8
        ComposerLinkButton {
            objectName: "partAddField"
            anchors.verticalCenter: parent.verticalCenter
            text: table.model.addFieldTitle
            symbol: "plus"
            onClicked: table.model.addField()
        }
        ComposerLinkButton {
            objectName: "partAddFile"
            anchors.verticalCenter: parent.verticalCenter
            text: table.model.addFileTitle
            symbol: "doc.badge.plus"
            onClicked: table.model.addFile()
        }
    }
}
