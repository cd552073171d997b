import QtQuick
import QtQuick.Layouts

// The tray panel's content, as far as the shell fills it: the protection status.
Rectangle {
    id: root
    required property var model
    required property var colors
    // A view model's tone (its Tone number) in the current appearance.
    function toneColor(tone) {
        return [colors.primary, colors.secondary, colors.tertiary, colors.accent, colors.amber, colors.red,
                colors.white][tone]
    }

    objectName: "menuBarView"
    implicitWidth: 320
    implicitHeight: 64
    color: colors.surface

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            radius: 9
            color: root.toneColor(root.model.statusSymbolTone)
        }
        Text {
            objectName: "menuBarStatusTitle"
            Layout.fillWidth: true
            text: root.model.statusTitle
            font.pixelSize: 15
            font.weight: Font.Medium
            color: root.colors.primary
        }
    }
}
