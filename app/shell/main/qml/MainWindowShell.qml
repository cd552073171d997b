import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Shell

// The main window's frame until the real MainWindow takes its place: 1080 x 700,
// titled "Corvane", with a title bar and an empty content area.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    // The main window's view model (MainWindowModel); without one the frame stays empty.
    property var model: null
    title: model ? model.windowTitle : ShellTexts.t.appName
    width: 1080
    height: 700
    minimumWidth: model ? model.minimumWidth : 0
    minimumHeight: model ? model.minimumHeight : 0
    onVisibleChanged: {
        if (!model)
            return
        if (visible)
            model.appeared()
        else
            model.disappeared()
    }
    color: backgroundInk.color

    header: ToneFill {
        objectName: "titleBar"
        height: 44
        tone: Tone.Surface

        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            spacing: 8

            ToneSymbol {
                name: "shield.lefthalf.filled"
                tone: Tone.Accent
                size: 22
            }
            ToneText {
                text: window.title
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        ToneFill {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            tone: Tone.BoxOutline
        }
    }

    Item {
        objectName: "contentArea"
        anchors.fill: parent

        Loader {
            anchors.fill: parent
            active: window.model !== null
            sourceComponent: MainWindow {
                model: window.model
            }
        }
    }

    ToneColor { id: backgroundInk; tone: Tone.Background }
}
