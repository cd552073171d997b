import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Shell

// The panel's content until TrayView takes its place: the application's name and
// the two ways on, to the main window and out.
ToneFill {
    id: placeholder
    required property QtObject extra

    implicitWidth: 320
    implicitHeight: 150
    tone: Tone.Background
    outline: Tone.BoxOutline

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Row {
            spacing: 8
            ToneSymbol {
                name: "shield.lefthalf.filled"
                tone: Tone.Accent
                size: 22
            }
            ToneText {
                text: ShellTexts.t.appName
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Button {
            objectName: "openMainWindowButton"
            text: ShellTexts.t.openCorvane
            onClicked: placeholder.extra.openMainWindow()
        }
        Button {
            objectName: "quitButton"
            text: ShellTexts.t.quitCorvane
            onClicked: placeholder.extra.quit()
        }
    }
}
