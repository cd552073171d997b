import QtQuick
import Corvane.Kit

// A one-line placeholder for a sentence ("No body."): monospaced, at the callout size, in the
// secondary colour, centred in all the space it is given.
Item {
    id: caption
    required property string text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: caption.text

    Text {
        id: label
        objectName: "monospacedCaptionText"
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideMiddle
        maximumLineCount: 1
        text: caption.text
        textFormat: Text.PlainText
        font.family: Fonts.monospace
        font.pixelSize: Fonts.callout
        color: Colors.secondaryText
    }
}
