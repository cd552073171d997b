import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The wrapping content text of a ladder step.
Text {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: Colors.secondaryText
    font.pixelSize: Fonts.body
}
