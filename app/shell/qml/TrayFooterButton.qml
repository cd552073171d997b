import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A plain footer button of the tray panel: its title and, in geek mode, its key cap.
Item {
    id: button
    required property string text
    required property string keyCap
    required property bool showsKeyCap
    signal clicked()

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 6
        Text {
            objectName: "footerButtonTitle"
            text: button.text
            font.pixelSize: Fonts.callout
            color: titleLook.ink
            InteractionColors { id: titleLook; look: InteractionColors.FooterButton; pressed: area.pressed }
            maximumLineCount: 1
        }
        KeyCap {
            visible: button.showsKeyCap
            text: button.keyCap
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
