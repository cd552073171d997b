import QtQuick
import Corvane.Kit

// What the square and the wide buttons share: a flat rectangle drawn by `look` (their style, fed
// this frame's pressed and enabled state), its label cut to one line, the whole padded rectangle
// the hit area.
Rectangle {
    id: button
    required property string text
    required property ButtonStyle look
    readonly property bool pressed: area.pressed
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * look.paddingHorizontal
    implicitHeight: label.implicitHeight + 2 * look.paddingVertical
    color: look.fill
    border.width: 1
    border.color: look.border
    opacity: look.opacity
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    Text {
        id: label
        objectName: "buttonLabel"
        x: button.look.paddingHorizontal
        width: parent.width - 2 * button.look.paddingHorizontal
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: button.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: button.look.textColor
        font.pixelSize: Math.round(button.look.fontSize)
        font.weight: button.look.medium ? Font.Medium : Font.Normal
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
