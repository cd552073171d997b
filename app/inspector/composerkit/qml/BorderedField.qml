import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A one-line field with a rounded border (the Composer's entry and row fields).
ToneFill {
    id: frame
    required property string text
    required property string placeholder
    property font font: Fonts.fixedBody
    property bool masked: false
    signal edited(string text)
    signal submitted()

    function focusInput() { plain.focusInput() }

    implicitWidth: 160
    implicitHeight: 24
    radius: 4
    tone: Tone.Elevated
    border.width: 1
    outline: Tone.PlateHairline

    PlainField {
        id: plain
        objectName: "borderedInput"
        x: 6
        width: parent.width - 12
        anchors.verticalCenter: parent.verticalCenter
        text: frame.text
        placeholder: frame.placeholder
        font: frame.font
        masked: frame.masked
        onEdited: (t) => frame.edited(t)
        onSubmitted: frame.submitted()
    }
}
