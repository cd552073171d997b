import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Corvane.Kit
import Corvane.Overview

// The ring map: one painted item over the model's scene. It tells the model whether it can be
// seen (shown, its window up and not minimised), whether the application is active, and the
// appearance; a click on a program opens it in Apps.
RingMapItem {
    id: map
    objectName: "ringMap"
    readonly property bool seen: visible && Window.window !== null && Window.window.visible
                                 && Window.window.visibility !== Window.Minimized
    property string hovered: ""
    accent: accentInk.color
    red: redInk.color
    amber: amberMarkInk.color
    secondary: secondaryInk.color
    surface: surfaceInk.color
    text: primaryInk.color
    Accessible.role: Accessible.Graphic
    Accessible.name: model ? model.accessibleName : ""
    Accessible.description: model ? model.summary : ""

    onSeenChanged: if (model) model.setWindowVisible(seen)
    Component.onCompleted: if (model) {
        model.setWindowVisible(seen)
        model.setApplicationActive(Qt.application.state === Qt.ApplicationActive)
        model.setReduceMotion(Appearance.reduceMotion)
        model.setAppearance(Appearance.dark, Appearance.increasedContrast)
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (map.model) map.model.setApplicationActive(Qt.application.state === Qt.ApplicationActive)
        }
    }
    Connections {
        target: Appearance
        function onReduceMotionChanged() { if (map.model) map.model.setReduceMotion(Appearance.reduceMotion) }
        function onDarkChanged() { if (map.model) map.model.setAppearance(Appearance.dark, Appearance.increasedContrast) }
        function onIncreasedContrastChanged() {
            if (map.model) map.model.setAppearance(Appearance.dark, Appearance.increasedContrast)
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: map.hovered.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPositionChanged: mouse => map.hovered = map.model ? map.model.appAt(mouse.x, mouse.y) : ""
        onExited: map.hovered = ""
        onClicked: mouse => {
            const id = map.model ? map.model.appAt(mouse.x, mouse.y) : ""
            if (id.length > 0) map.model.openApp(id)
        }
    }
    ToolTip.visible: hovered.length > 0
    ToolTip.text: hovered.length > 0 && model ? model.appHelp(hovered) : ""

    ToneColor { id: accentInk; tone: Tone.Accent }
    ToneColor { id: amberMarkInk; tone: Tone.AmberMark }
    ToneColor { id: primaryInk; tone: Tone.Primary }
    ToneColor { id: redInk; tone: Tone.Red }
    ToneColor { id: secondaryInk; tone: Tone.Secondary }
    ToneColor { id: surfaceInk; tone: Tone.Surface }
}
