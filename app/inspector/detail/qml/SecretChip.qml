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
    color: filled ? Colors.brandAmber : Qt.rgba(Colors.brandAmber.r, Colors.brandAmber.g, Colors.brandAmber.b, 0.14)
    border.width: filled ? 0 : 1
    border.color: Qt.rgba(Colors.brandAmber.r, Colors.brandAmber.g, Colors.brandAmber.b, 0.7)
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleLabel

    Text {
        id: label
        objectName: "secretChipText"
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.letterSpacing: 0.4
        color: chip.filled ? Qt.rgba(0, 0, 0, 0.85) : Colors.rulesAmber
        Accessible.ignored: true
    }
}
