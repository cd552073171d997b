import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The wrapping content text of a ladder step.
ToneText {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    tone: Tone.Secondary
    font.pixelSize: Fonts.body
}
