import QtQuick
import QtQuick.Window
import Corvane.Kit
import Corvane.Shell

// The tray item's panel: a frameless window under the tray icon. Its content (TrayView)
// is put in by TrayItem, which sizes the panel to the content's implicit size.
Window {
    objectName: "menuBarPanel"
    flags: Qt.FramelessWindowHint | Qt.Tool | Qt.WindowStaysOnTopHint
    width: 360
    height: 480
    color: backgroundInk.color
    title: ShellTexts.t.appName

    ToneColor { id: backgroundInk; tone: Tone.Background }
}
