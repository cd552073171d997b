import QtQuick
import Corvane.Kit

// The down and up colours under a card's bars.
Row {
    id: legend
    required property var texts
    spacing: 6
    Accessible.ignored: true
    ToneFill { width: 8; height: 8; anchors.verticalCenter: parent.verticalCenter; tone: Tone.Accent }
    ToneText { text: legend.texts.down; tone: Tone.Secondary; font.pixelSize: Fonts.caption }
    Item { width: 2; height: 1 }
    ToneFill { width: 8; height: 8; anchors.verticalCenter: parent.verticalCenter; tone: Tone.SecondaryMark }
    ToneText { text: legend.texts.up; tone: Tone.Secondary; font.pixelSize: Fonts.caption }
}
