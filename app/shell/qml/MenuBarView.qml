import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The tray panel's content, as far as the shell fills it: the protection status, and the ways to
// the main window and out.
Rectangle {
    id: root
    required property var model

    objectName: "menuBarView"
    implicitWidth: 320
    implicitHeight: content.implicitHeight + 32
    color: Colors.brandSurface

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            radius: 9
            color: Colors.toneColors[root.model.statusSymbolTone]
        }
        Text {
            objectName: "menuBarStatusTitle"
            Layout.fillWidth: true
            text: root.model.statusTitle
            font.pixelSize: Fonts.headline
            font.weight: Font.Medium
            color: Colors.text
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        SquareButton {
            objectName: "menuBarOpenButton"
            kind: SquareButtonStyle.Primary
            text: root.model.openTitle
            onClicked: root.model.openMainWindow()
        }
        Item { Layout.fillWidth: true }
        SquareButton {
            objectName: "menuBarQuitButton"
            kind: SquareButtonStyle.Normal
            text: root.model.quitTitle
            onClicked: root.model.quit()
        }
    }
    }
}
