import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// An answer button of the prompt: a wide button of the kit's style with its title on the left
// and its key cap on the right; the whole rectangle takes the click.
Rectangle {
    id: button
    required property string text
    required property string keyCap
    required property int kind
    signal clicked()

    implicitHeight: row.implicitHeight + 2 * look.paddingVertical
    color: look.fill
    border.width: 1
    border.color: look.border
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    WideButtonStyle {
        id: look
        kind: button.kind
        pressed: area.pressed
        enabled: button.enabled
    }
    RowLayout {
        id: row
        x: look.paddingHorizontal
        width: parent.width - 2 * look.paddingHorizontal
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "answerTitle"
            text: button.text
            textFormat: Text.PlainText
            color: look.textColor
            font.pixelSize: Math.round(look.fontSize)
            font.weight: look.medium ? Font.Medium : Font.Normal
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        Rectangle {
            opacity: 0.8
            implicitWidth: cap.implicitWidth + 8
            implicitHeight: cap.implicitHeight
            color: "transparent"
            border.width: 1
            border.color: look.keyCapOutline
            Text {
                id: cap
                objectName: "keyCapText"
                x: 4
                text: button.keyCap
                textFormat: Text.PlainText
                color: look.textColor
                font.pixelSize: Fonts.caption
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
