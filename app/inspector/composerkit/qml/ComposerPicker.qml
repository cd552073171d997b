import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A pop-up picker of titled choices (`choices`: {title} per row), on the Composer's surfaces;
// choosing one signals `chosen` with its index.
ComboBox {
    id: picker
    required property var choices
    required property int choice
    property string label: ""
    signal chosen(int index)

    model: choices
    textRole: "title"
    currentIndex: choice
    onActivated: (index) => picker.chosen(index)
    Accessible.name: label
    font.pixelSize: Fonts.body
    implicitHeight: 24
    background: ToneFill {
        radius: 4
        tone: Tone.Elevated
        border.width: 1
        outline: Tone.PlateHairline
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
        }
        InteractionColors { id: rowLook; look: InteractionColors.MenuItem; selected: row.highlighted }
        background: ToneFill {
            tone: Tone.Raised
            Rectangle { anchors.fill: parent; color: rowLook.fill }
        }
    }
    popup.background: ToneFill {
        tone: Tone.Raised
        border.width: 1
        outline: Tone.Hairline
    }
}
