import QtQuick

// A help tag drawn under its parent while the pointer rests on it.
Rectangle {
    id: root
    required property string text
    required property var colors

    y: parent.height + 4
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    z: 10
    color: colors.elevated
    border.color: colors.hairline

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: root.colors.primary
    }
}
