import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The tray panel's content: the panel (simple or geek, a peek included) and the
// footer with the ways on to the main window and out and the mode switch between them.
ToneFill {
    id: root
    required property var model

    objectName: "menuBarView"
    implicitWidth: root.model.panel.panelWidth
    implicitHeight: content.implicitHeight
    tone: Tone.Background

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        TrayPanel {
            Layout.fillWidth: true
            model: root.model.panel
            throughputPlate: root.model.throughputPlate
            interfacesPlate: root.model.interfacesPlate
        }
        Hairline { Layout.fillWidth: true }
        ToneFill {
            objectName: "menuFooter"
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 18
            tone: Tone.Surface
            RowLayout {
                id: footer
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 0
                TrayFooterButton {
                    objectName: "menuBarOpenButton"
                    text: root.model.openTitle
                    keyCap: root.model.openKeyCap
                    showsKeyCap: root.model.panel.geek
                    onClicked: root.model.openMainWindow()
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                Loader {
                    active: root.model.modeSwitch !== null
                    Layout.preferredWidth: 136
                    sourceComponent: ModeSwitch {
                        objectName: "menuBarModeSwitch"
                        model: root.model.modeSwitch
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                TrayFooterButton {
                    objectName: "menuBarQuitButton"
                    text: root.model.quitTitle
                    keyCap: root.model.quitKeyCap
                    showsKeyCap: root.model.panel.geek
                    onClicked: root.model.quit()
                }
            }
        }
    }
    Shortcut {
        sequence: "Ctrl+O"
        onActivated: root.model.openMainWindow()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: root.model.quit()
    }
}
