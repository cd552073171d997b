import QtQuick
import Corvane.Kit

// A small amber label that marks something as holding a secret: solid when `filled`, outlined
// otherwise.
Rectangle {
    id: chip
    required property string text
    required property bool filled
    required property string accessibleLabel

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 2
    width: implicitWidth
    height: implicitHeight
    color: chipLook.fill
    border.width: filled ? 0 : 1
    border.color: edgeInk.color
    ToneColor { id: edgeInk; tone: Tone.AmberOutline }
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleLabel
    InteractionColors { id: chipLook; look: InteractionColors.SecretChip; selected: chip.filled }

    Text {
        id: label
        objectName: "secretChipText"
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.letterSpacing: 0.4
        color: chipLook.ink
        Accessible.ignored: true
    }
}
