import QtQuick
import QtQuick.Controls
import Corvane.Kit

// A spinner and the sentence saying what is being waited for.
Row {
    id: line
    required property string text

    spacing: 9
    Accessible.role: Accessible.StaticText
    Accessible.name: line.text

    BusyIndicator {
        objectName: "waitingSpinner"
        running: line.visible
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
    }
    ToneText {
        objectName: "waitingText"
        anchors.verticalCenter: parent.verticalCenter
        text: line.text
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.callout
    }
}
