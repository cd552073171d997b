import QtQuick
import Corvane.Kit

// The kind label of one Inspector rule: fixed width, one line, in the kind's ink on its tint.
// `look` is a map from the model: label, ink and tint (kit tones), tintOpacity, width.
Rectangle {
    id: chip
    required property var look

    readonly property color tintColor: tintTone.color

    implicitWidth: look.width
    implicitHeight: label.implicitHeight + 4
    width: implicitWidth
    color: Qt.rgba(tintColor.r, tintColor.g, tintColor.b, tintColor.a * look.tintOpacity)

    ToneColor {
        id: tintTone
        tone: chip.look.tint
    }
    ToneText {
        id: label
        objectName: "kindChipLabel"
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        text: chip.look.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        tone: chip.look.ink
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
