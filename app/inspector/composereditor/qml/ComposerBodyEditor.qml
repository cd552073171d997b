import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composereditor

// The Body tab: the kind picker with the raw content type or the JSON status and "Pretty", then
// the kind's editor; a GraphQL request shows only its query over its variables.
ColumnLayout {
    id: editor
    required property var model

    spacing: 0

    RowLayout {
        objectName: "bodyHeader"
        visible: editor.model.showsHeader
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        spacing: 10
        ComposerPicker {
            objectName: "bodyKind"
            Layout.preferredWidth: 170
            choices: editor.model.kindChoices
            choice: editor.model.kindIndex
            label: editor.model.kindTitle
            onChosen: (index) => editor.model.chooseKind(index)
        }
        BorderedField {
            objectName: "bodyContentType"
            visible: editor.model.showsContentType
            Layout.preferredWidth: 200
            font: Fonts.fixedCaption
            text: editor.model.rawContentType
            placeholder: editor.model.contentTypePlaceholder
            onEdited: (t) => editor.model.setRawContentType(t)
        }
        Row {
            objectName: "bodyStatus"
            visible: editor.model.showsJsonTools && editor.model.showsStatus
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            clip: true
            spacing: 4
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: editor.model.statusSymbol
                size: 12
                tone: editor.model.statusInk
            }
            ToneText {
                objectName: "bodyStatusText"
                anchors.verticalCenter: parent.verticalCenter
                text: editor.model.statusText
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: Fonts.caption
                tone: editor.model.statusInk
            }
        }
        Item { Layout.fillWidth: true }
        SquareButton {
            objectName: "bodyPretty"
            visible: editor.model.showsJsonTools
            kind: SquareButtonStyle.Normal
            text: editor.model.prettyTitle
            enabled: editor.model.prettyEnabled
            onClicked: editor.model.pretty()
        }
    }
    Loader {
        Layout.fillWidth: true
        Layout.fillHeight: true
        sourceComponent: [noBody, code, form, multipart, graphQL][editor.model.editor]
    }

    Component {
        id: noBody
        Item {
            ToneText {
                objectName: "bodyNone"
                anchors.centerIn: parent
                text: editor.model.noBodyLine
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
        }
    }
    Component {
        id: code
        CodeEditor {
            objectName: "bodyText"
            label: editor.model.kindTitle
            text: editor.model.text
            onEdited: (t) => editor.model.setText(t)
        }
    }
    Component {
        id: form
        ScrollView {
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            PairTable {
                objectName: "bodyForm"
                width: editor.width
                model: editor.model.form
            }
        }
    }
    Component {
        id: multipart
        ScrollView {
            clip: true
            MultipartTable {
                objectName: "bodyParts"
                width: editor.width
                model: editor.model.parts
            }
        }
    }
    Component {
        id: graphQL
        SplitView {
            orientation: Qt.Vertical
            handle: ToneFill {
                implicitWidth: 1
                implicitHeight: 1
                tone: Tone.Hairline
            }
            ColumnLayout {
                SplitView.fillHeight: true
                SplitView.minimumHeight: 80
                spacing: 4
                ComposerSectionLabel {
                    Layout.leftMargin: 10
                    Layout.topMargin: 10
                    label: editor.model.queryTitle
                }
                CodeEditor {
                    objectName: "bodyQuery"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    label: editor.model.queryTitle
                    text: editor.model.graphQLQuery
                    onEdited: (t) => editor.model.setGraphQLQuery(t)
                }
            }
            ColumnLayout {
                SplitView.preferredHeight: 120
                SplitView.minimumHeight: 70
                spacing: 4
                RowLayout {
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    Layout.topMargin: 10
                    ComposerSectionLabel { label: editor.model.variablesTitle }
                    Item { Layout.fillWidth: true }
                    ToneText {
                        objectName: "bodyVariablesProblem"
                        visible: editor.model.variablesInvalid
                        text: editor.model.variablesProblem
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.caption
                        tone: Tone.Red
                    }
                }
                CodeEditor {
                    objectName: "bodyVariables"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    label: editor.model.variablesTitle
                    text: editor.model.graphQLVariables
                    onEdited: (t) => editor.model.setGraphQLVariables(t)
                }
            }
        }
    }
}
