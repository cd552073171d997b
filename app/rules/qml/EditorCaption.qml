import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A caption row's text in an editor grid: small, tertiary, wrapping to its full height.
ToneText {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    tone: Tone.Tertiary
    font.pixelSize: Fonts.caption
}
