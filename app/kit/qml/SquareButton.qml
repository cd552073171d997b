import QtQuick
import Corvane.Kit

// The standard push button: a flat square rectangle with a one-point border, in one of the kinds
// of SquareButtonStyle (Normal, Primary, Destructive, Link, Amber). The whole padded rectangle is
// the hit area; a longer label is cut to one line.
Rectangle {
    id: button
    required property string text
    required property int kind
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

    SquareButtonStyle {
        id: look
        kind: button.kind
        pressed: area.pressed
        enabled: button.enabled
    }
    Text {
        id: label
        objectName: "squareButtonLabel"
        x: look.paddingHorizontal
        width: parent.width - 2 * look.paddingHorizontal
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: button.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        color: look.textColor
        font.pixelSize: look.fontSize
        font.weight: look.medium ? Font.Medium : Font.Normal
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
