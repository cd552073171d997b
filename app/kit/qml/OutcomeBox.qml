import QtQuick
import Corvane.Kit

// A sunken box holding a result or an explanation; `edge` clear (the default) outlines it with
// the hairline.
Rectangle {
    id: box
    required property string text
    // The edge: the kit tone a model hands, the only colour a view gives.
    property int edgeTone: Tone.Clear
    readonly property color edge: Colors.toneColors[edgeTone]

    implicitWidth: 320
    implicitHeight: label.implicitHeight + 18
    color: Colors.brandWell
    border.width: 1
    border.color: look.outcomeBorder

    OutlineStyle {
        id: look
        tint: box.edge
    }
    Text {
        id: label
        objectName: "outcomeText"
        x: 12
        y: 9
        width: parent.width - 24
        text: box.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Colors.text
        font.pixelSize: Fonts.callout
    }
}
