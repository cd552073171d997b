import QtQuick
import Corvane.Kit

// The small upper-case heading above a group of plate rows, letters 0.6 points wider apart.
Item {
    id: caption
    required property string text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Heading
    Accessible.name: text

    Text {
        id: label
        objectName: "plateCaptionText"
        width: parent.width
        text: KitTexts.plateCaption(caption.text)
        textFormat: Text.PlainText
        color: Colors.tertiaryText
        font.pixelSize: Fonts.footnote
        font.letterSpacing: 0.6
    }
}
