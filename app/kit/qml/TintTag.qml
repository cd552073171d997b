import QtQuick
import Corvane.Kit

// A small flat tag: `title` in `ink` on `tint`.
Rectangle {
    id: tag
    required property string title
    // Ink and tint: the kit tones a model hands, the only colours a view gives.
    property int inkTone: Tone.Primary
    property int tintTone: Tone.Clear
    readonly property color ink: Colors.toneColors[inkTone]
    readonly property color tint: Colors.toneColors[tintTone]

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    color: tint

    Text {
        id: label
        objectName: "tintTagText"
        anchors.centerIn: parent
        text: tag.title
        textFormat: Text.PlainText
        color: tag.ink
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
