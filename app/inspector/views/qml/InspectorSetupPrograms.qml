import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Inspector.Views

// Step 1 of the set-up: the programs to watch (a searchable checklist of the programs seen and
// picked), the watched ports and the raw-capture ports.
ColumnLayout {
    id: root
    required property InspectorSetupSheetModel model

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        WellField {
            objectName: "setupSearch"
            Layout.fillWidth: true
            label: root.model.texts.searchLabel
            prompt: root.model.texts.searchLabel
            text: root.model.search
            onEdited: text => root.model.setSearch(text)
        }
        SquareButton {
            objectName: "setupChoose"
            text: root.model.texts.choose
            kind: SquareButtonStyle.Normal
            ToolTip.visible: chooseHover.hovered
            HoverHandler { id: chooseHover }
            ToolTip.text: root.model.texts.chooseHelp
            onClicked: root.model.chooseFiles()
        }
    }
    ToneText {
        objectName: "setupPickRefusal"
        Layout.fillWidth: true
        visible: root.model.pickRefusal.length > 0
        text: root.model.pickRefusal
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Amber
        font.pixelSize: Fonts.caption
    }

    ToneFill {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 90
        tone: Tone.Well
        border.width: 1
        outline: Tone.Hairline
        clip: true

        ListView {
            id: list
            objectName: "setupCandidates"
            anchors.fill: parent
            anchors.margins: 1
            model: root.model.candidates
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                required property string key
                required property string title
                required property string subtitle
                required property string iconPath
                required property bool chosen
                required property int boxFill
                required property int boxOutline
                required property int index
                objectName: "candidate" + index
                width: ListView.view.width
                height: content.implicitHeight + 12 + 1
                RowLayout {
                    id: content
                    x: 10
                    y: 6
                    width: row.width - 20
                    spacing: 8
                    ToneFill {
                        objectName: "candidateCheck" + row.index
                        width: 14
                        height: 14
                        tone: row.boxFill
                        border.width: 1
                        outline: row.boxOutline
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: row.title
                        Accessible.checked: row.chosen
                        ToneSymbol {
                            anchors.centerIn: parent
                            visible: row.chosen
                            name: "checkmark"
                            size: 11
                            tone: Tone.White
                        }
                    }
                    AppIconView {
                        path: row.iconPath
                        size: 20
                    }
                    ToneText {
                        text: row.title
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: row.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.caption
                        font.family: Fonts.monospace
                    }
                }
                ToneFill {
                    y: row.height - 1
                    width: row.width
                    height: 1
                    tone: Tone.Hairline
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.setChosen(row.key, !row.chosen)
                }
            }
        }
        ToneText {
            objectName: "setupEmptyList"
            anchors.centerIn: parent
            visible: list.count === 0
            text: root.model.emptyListText
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
    }

    RowLayout {
        spacing: 8
        ToneText {
            text: root.model.texts.portsLabel
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
        }
        WellField {
            objectName: "setupPorts"
            Layout.preferredWidth: 180
            label: root.model.texts.portsLabel
            prompt: root.model.texts.portsPrompt
            text: root.model.portsText
            mono: true
            onEdited: text => root.model.setPortsText(text)
        }
        ToneText {
            Layout.fillWidth: true
            text: root.model.texts.portsHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
    }
    InspectorRawPortsField {
        objectName: "setupRawPorts"
        Layout.fillWidth: true
        text: root.model.rawPortsText
        label: root.model.texts.rawLabel
        prompt: root.model.texts.rawPrompt
        hint: root.model.texts.rawHint
        chips: root.model.rawChips
        onEdited: text => root.model.setRawPortsText(text)
        onToggled: port => root.model.toggleRawPort(port)
    }
    ToneText {
        Layout.fillWidth: true
        text: root.model.texts.matchNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
    }
}
