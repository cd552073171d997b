import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composerpanes

// The narrow column beside the request editor: each variable the draft uses with its value now
// and where it comes from, the credential without its characters, and the values saved from
// responses with their remove buttons.
ToneFill {
    id: panel
    required property var model

    objectName: "composerVariablesPanel"
    tone: Tone.Surface
    implicitWidth: 290

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: column
            x: 12
            y: 12
            width: panel.width - 24
            spacing: 8

            Item {
                width: parent.width
                height: 24
                ComposerSectionLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    label: panel.model.heading
                }
                ComposerLinkButton {
                    objectName: "variablesEdit"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.model.editTitle
                    onClicked: panel.model.edit()
                }
            }
            ToneText {
                objectName: "variablesHelp"
                width: parent.width
                visible: panel.model.helpShown
                text: panel.model.helpText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            Repeater {
                model: panel.model.rows
                delegate: Column {
                    id: variable
                    required property var model
                    objectName: "variableRow_" + variable.model.name
                    width: column.width
                    spacing: 2
                    ToneText {
                        width: parent.width
                        text: variable.model.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Fonts.fixedBody
                        tone: variable.model.nameTone
                    }
                    ToneTextEdit {
                        width: parent.width
                        text: variable.model.value
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.NoWrap
                        clip: true
                        font: Fonts.fixedBody
                        tone: variable.model.valueTone
                    }
                    ToneText {
                        width: parent.width
                        text: variable.model.source
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Fonts.caption
                        tone: Tone.Secondary
                    }
                    Item {
                        width: 1
                        height: 4
                    }
                    ToneFill {
                        width: parent.width
                        height: 1
                        tone: Tone.Hairline
                    }
                }
            }
            Item {
                width: parent.width
                height: 34
                visible: panel.model.savedShown
                ComposerSectionLabel {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    label: panel.model.savedHeading
                }
                ComposerLinkButton {
                    objectName: "variablesClearSaved"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: panel.model.clearTitle
                    onClicked: panel.model.clearSaved()
                }
            }
            Repeater {
                model: panel.model.savedRows
                delegate: Row {
                    id: saved
                    required property var model
                    required property int index
                    objectName: "savedRow_" + index
                    width: column.width
                    spacing: 8
                    ToneText {
                        id: savedName
                        text: saved.model.name
                        textFormat: Text.PlainText
                        font: Fonts.fixedBody
                        tone: Tone.ComposerAccent
                    }
                    ToneTextEdit {
                        width: parent.width - savedName.width - remove.width - 16
                        text: saved.model.value
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        clip: true
                        font: Fonts.fixedBody
                        tone: Tone.Primary
                    }
                    ToneSymbol {
                        id: remove
                        objectName: "savedRemove_" + saved.index
                        name: "xmark"
                        size: 9
                        tone: Tone.Secondary
                        anchors.verticalCenter: savedName.verticalCenter
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -4
                            onClicked: panel.model.removeSaved(saved.index)
                        }
                    }
                }
            }
        }
    }
}
