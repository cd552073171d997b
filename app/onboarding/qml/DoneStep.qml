import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// The last step: protection holds; the interface mode is chosen here (stored at once) and
// "Open Corvane" ends the guide.
Column {
    id: root
    objectName: "doneStep"
    required property OnboardingViewModel model
    required property var content

    spacing: 16

    Row {
        spacing: 14
        SquareBadge {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "shield.lefthalf.filled"
            tone: Tone.Accent
            size: 54
            glyph: 30
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            ToneText {
                objectName: "doneTitle"
                text: root.content.title
                textFormat: Text.PlainText
                tone: Tone.Accent
                font.pixelSize: 28
                font.weight: Font.Medium
                font.letterSpacing: -0.4
            }
            ToneText {
                objectName: "doneLead"
                text: root.content.lead
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
    }
    ToneText {
        width: Math.min(parent.width, 520)
        text: root.content.figureNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Primary
        font.pixelSize: Fonts.callout
    }
    Figure {
        width: parent.width
        caption: root.content.figureCaption
        Row {
            id: cards
            width: parent.width
            spacing: 8
            readonly property real tallest: Math.max(simpleCard.implicitHeight, geekCard.implicitHeight)
            ChoiceCardView {
                id: simpleCard
                objectName: "modeCard-simple"
                width: (parent.width - 8) / 2
                height: cards.tallest
                look: InteractionColors.BarCard
                card: root.model.modeCards[0]
                selected: !root.model.geekMode
                onChosen: root.model.selectMode("simple")
            }
            ChoiceCardView {
                id: geekCard
                objectName: "modeCard-geek"
                width: (parent.width - 8) / 2
                height: cards.tallest
                look: InteractionColors.BarCard
                card: root.model.modeCards[1]
                selected: root.model.geekMode
                onChosen: root.model.selectMode("geek")
            }
        }
        ToneText {
            width: parent.width
            text: root.content.smallPrint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Tertiary
            font.pixelSize: Fonts.body
        }
    }
    WideButton {
        objectName: "openCorvaneButton"
        text: root.model.texts.openCorvane
        kind: WideButtonStyle.Primary
        onClicked: root.model.finish()
    }
}
