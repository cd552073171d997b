import QtQuick
import Corvane.Kit

// The marker under a control that the organisation locks.
Row {
    id: caption
    required property string text
    spacing: 5
    Accessible.name: text

    ToneSymbol {
        name: "building.2"
        size: 12
        tone: Tone.Secondary
        anchors.verticalCenter: parent.verticalCenter
    }
    ToneText {
        objectName: "managedCaptionText"
        text: caption.text
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
    }
}
