import QtQuick
import Corvane.Kit

// The small upper-case caption above a field, a group or a column of figures.
Item {
    id: cap
    required property string text

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight

    Text {
        id: shown
        objectName: "capLabelText"
        width: parent.width
        text: KitTexts.capLabel(cap.text)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Colors.tertiaryText
        font.pixelSize: Fonts.caption
        font.weight: Font.Medium
        font.letterSpacing: 0.7
    }
}
