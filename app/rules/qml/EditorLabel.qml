import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The label cell of an editor grid row, 80 points wide.
ToneText {
    Layout.preferredWidth: 80
    Layout.alignment: Qt.AlignTop
    topPadding: 4
    textFormat: Text.PlainText
    tone: Tone.Secondary
    font.pixelSize: Fonts.body
}
