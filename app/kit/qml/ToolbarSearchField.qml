import QtQuick
import Corvane.Kit

// A flat search field for a toolbar row, `width` points wide after an 8-point leading gap: a
// magnifying glass, the text entry with `prompt` as placeholder, and a clear button while there is
// text. The outline turns accent blue while the entry has the focus. The find shortcut (Ctrl+F)
// anywhere in the window puts the caret in it; Escape empties it and gives the focus up. `text`
// belongs to the caller: every change signals `edited`.
Item {
    id: field
    required property string text
    required property string prompt
    property real fieldWidth: 230
    readonly property bool focused: input.activeFocus
    signal edited(string text)

    implicitWidth: fieldWidth + 8
    implicitHeight: box.height
    width: implicitWidth
    height: implicitHeight

    function setText(value) {
        if (field.text === value) return
        field.text = value
        field.edited(value)
    }

    SearchFieldStyle {
        id: style
        focused: field.focused
    }
    Shortcut {
        objectName: "findShortcut"
        sequence: StandardKey.Find
        context: Qt.WindowShortcut
        onActivated: input.forceActiveFocus()
    }
    Rectangle {
        id: box
        objectName: "searchFieldBox"
        x: 8
        width: field.fieldWidth
        height: row.implicitHeight + 12
        color: Colors.brandWell
        border.width: 1
        border.color: style.border
        clip: true

        Row {
            id: row
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                color: Colors.tertiaryText
                size: 13
            }
            TextInput {
                id: input
                objectName: "searchInput"
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 13 - row.spacing - (clear.visible ? clear.width + row.spacing : 0)
                text: field.text
                color: Colors.text
                selectionColor: Colors.brandSelection
                font.pixelSize: Fonts.body
                clip: true
                // Without the focus the text shows from its start.
                autoScroll: activeFocus
                selectByMouse: true
                onTextEdited: field.setText(text)
                Keys.onEscapePressed: {
                    field.setText("")
                    input.focus = false
                }
                Text {
                    objectName: "searchPrompt"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: input.text.length === 0
                    text: field.prompt
                    textFormat: Text.PlainText
                    color: Colors.tertiaryText
                    font.pixelSize: Fonts.body
                    width: parent.width
                    elide: Text.ElideRight
                }
            }
            SymbolImage {
                id: clear
                objectName: "searchClear"
                anchors.verticalCenter: parent.verticalCenter
                visible: field.text.length > 0
                name: "xmark.circle.fill"
                color: Colors.tertiaryText
                size: 13
                Accessible.role: Accessible.Button
                Accessible.name: KitTexts.clearSearchLabel()
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -3
                    onClicked: field.setText("")
                }
            }
        }
    }
}
