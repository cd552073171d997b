import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Requests

// The query field above the request table: the field (Ctrl+F focuses it, Escape clears it and
// lets go of the focus), then, while there is a query, "<shown> of <total>" and a clear button.
ToneFill {
    id: bar
    required property RequestsWorkspaceModel model
    // Where the focus goes when Escape lets go of the field.
    property Item focusAfterEscape: null
    readonly property bool fieldFocused: input.activeFocus

    objectName: "inspectorFilterBar"
    implicitHeight: row.implicitHeight + 12
    tone: Tone.Well

    function focusField() { input.forceActiveFocus() }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        ToneSymbol {
            name: "line.3.horizontal.decrease"
            size: 12
            tone: Tone.Secondary
            Accessible.ignored: true
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: input.implicitHeight
            ToneTextInput {
                id: input
                objectName: "filterField"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: bar.model.filterText
                clip: true
                tone: Tone.Primary
                selectedTextTone: Tone.Primary
                font.pixelSize: Fonts.body
                font.family: Fonts.monospace
                Accessible.role: Accessible.EditableText
                Accessible.name: bar.model.texts.filterLabel
                onTextEdited: bar.model.filterText = text
                Keys.onEscapePressed: {
                    bar.model.clearFilter()
                    if (bar.focusAfterEscape !== null) bar.focusAfterEscape.forceActiveFocus()
                    else input.focus = false
                }
            }
            ToneText {
                objectName: "filterPrompt"
                anchors.fill: input
                visible: input.text.length === 0
                text: bar.model.texts.filterPlaceholder
                textFormat: Text.PlainText
                elide: Text.ElideRight
                tone: Tone.Tertiary
                font: input.font
            }
        }
        ToneText {
            objectName: "filterCount"
            visible: bar.model.texts.filterActive
            text: bar.model.texts.filterCount
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
        Item {
            objectName: "clearFilterButton"
            visible: bar.model.texts.filterActive
            implicitWidth: 14
            implicitHeight: 14
            Accessible.role: Accessible.Button
            Accessible.name: bar.model.texts.clearFilterLabel
            ToneSymbol {
                anchors.centerIn: parent
                name: "xmark.circle.fill"
                size: 12
                tone: Tone.Tertiary
            }
            MouseArea {
                anchors.fill: parent
                // The focus stays where it is.
                onClicked: bar.model.clearFilter()
            }
        }
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    ToolTip.visible: hover.containsMouse
    ToolTip.text: bar.model.texts.filterHelp
    ToolTip.delay: 900

    Shortcut {
        objectName: "findShortcut"
        sequence: "Ctrl+F"
        context: Qt.WindowShortcut
        enabled: bar.visible
        onActivated: input.forceActiveFocus()
    }
}
