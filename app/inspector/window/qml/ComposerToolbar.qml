import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The Composer's toolbar items: the environment picker, "Environments" and "Code".
RowLayout {
    id: root
    required property var model

    objectName: "composerToolbar"
    spacing: 8

    ComboBox {
        id: picker
        objectName: "environmentPicker"
        Layout.preferredWidth: 150
        model: root.model.environmentRows
        textRole: "title"
        currentIndex: root.model.environmentIndex
        onActivated: index => root.model.chooseEnvironment(index)
        Accessible.name: root.model.pickerTitle
        ToolTip.visible: hovered
        ToolTip.text: root.model.pickerTitle
        ToolTip.delay: 600
        font.pixelSize: Fonts.body
        implicitHeight: 24
        background: ToneFill {
            tone: Tone.Surface
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ToneText {
            leftPadding: 8
            rightPadding: 20
            text: picker.displayText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: ToneSymbol {
            x: picker.width - width - 8
            y: (picker.height - height) / 2
            name: "chevron.down"
            size: 9
            tone: Tone.Secondary
        }
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            width: picker.width
            highlighted: picker.highlightedIndex === row.index
            contentItem: ToneText {
                text: row.modelData.title
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Primary
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: rowLook.fill
                InteractionColors { id: rowLook; look: InteractionColors.MenuItem; selected: row.highlighted }
            }
        }
        popup.background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
    }
    SquareButton {
        objectName: "environmentsButton"
        kind: SquareButtonStyle.Normal
        text: root.model.environmentsTitle
        onClicked: root.model.openEnvironments()
        HoverHandler { id: environmentsHover }
        ToolTip.visible: environmentsHover.hovered
        ToolTip.text: root.model.environmentsHelp
        ToolTip.delay: 600
    }
    SquareButton {
        objectName: "codeButton"
        kind: SquareButtonStyle.Normal
        text: root.model.codeTitle
        enabled: root.model.codeEnabled
        onClicked: root.model.openCode()
        HoverHandler { id: codeHover }
        ToolTip.visible: codeHover.hovered
        ToolTip.text: root.model.codeHelp
        ToolTip.delay: 600
    }
}
