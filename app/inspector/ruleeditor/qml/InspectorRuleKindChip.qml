import QtQuick
import Corvane.Kit

// The kind label of one Inspector rule: fixed width, one line, in the kind's ink on its tint.
// `look` is a map from the model: label, ink and tint (names of the palette), tintOpacity, width.
Rectangle {
    id: chip
    required property var look

    readonly property color tintColor: Colors[look.tint]

    implicitWidth: look.width
    implicitHeight: label.implicitHeight + 4
    width: implicitWidth
    color: Qt.rgba(tintColor.r, tintColor.g, tintColor.b, tintColor.a * look.tintOpacity)

    Text {
        id: label
        objectName: "kindChipLabel"
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        text: chip.look.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Colors[chip.look.ink]
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
    }
}
