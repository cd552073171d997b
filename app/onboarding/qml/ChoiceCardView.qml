import QtQuick
import Corvane.Kit

// One card of a choice (a fail mode, an interface mode): the whole card is the button; the chosen
// one is raised and outlined in the accent.
Rectangle {
    id: card
    required property var card
    required property bool selected
    // The fail-mode cards carry a square indicator, the mode cards a bar along the top.
    property int look: InteractionColors.IndicatorCard
    readonly property bool indicator: look === InteractionColors.IndicatorCard
    signal chosen()

    implicitHeight: content.implicitHeight + 22
    color: cardLook.fill
    border.width: 1
    border.color: cardLook.border
    InteractionColors { id: cardLook; look: card.look; selected: card.selected }
    Accessible.role: Accessible.RadioButton
    Accessible.name: card.card.title
    Accessible.checked: card.selected
    Accessible.onPressAction: card.chosen()

    Rectangle {
        visible: !card.indicator
        width: parent.width
        height: 2
        color: cardLook.mark
    }
    Row {
        id: content
        x: 12
        y: 11
        width: parent.width - 24
        spacing: 10
        Rectangle {
            visible: card.indicator
            y: 2
            width: 14
            height: 14
            color: "transparent"
            border.width: 1
            border.color: cardLook.mark
            Accessible.ignored: true
            ToneFill {
                visible: card.selected
                anchors.fill: parent
                anchors.margins: 3
                tone: Tone.Accent
            }
        }
        Column {
            width: parent.width - (card.indicator ? 24 : 0)
            spacing: card.indicator ? 5 : 4
            ToneText {
                objectName: "cardTitle"
                width: parent.width
                text: card.card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Primary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            Text {
                width: parent.width
                text: card.card.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: cardLook.ink
                font.pixelSize: card.indicator ? Fonts.callout : Fonts.body
            }
            ToneText {
                visible: text.length > 0
                width: parent.width
                text: card.card.caveat
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: card.chosen()
    }
}
