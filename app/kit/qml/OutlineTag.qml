import QtQuick
import Corvane.Kit

// A short outlined word in `tint`; `quiet` turns only its border neutral.
Rectangle {
    id: tag
    required property string title
    // The tint: the kit tone a model hands, the only colour a view gives.
    property int tone: Tone.Clear
    readonly property color tint: Colors.toneColors[tone]
    property bool quiet: false

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    color: "transparent"
    border.width: 1
    border.color: style.outlineTagBorder

    PlateStyle {
        id: style
        tint: tag.tint
        quiet: tag.quiet
    }
    Text {
        id: label
        objectName: "outlineTagText"
        anchors.centerIn: parent
        text: tag.title
        textFormat: Text.PlainText
        color: tag.tint
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
