import QtQuick
import Corvane.Kit

// The floating prompt panel's root: the front request as a prompt view (a small empty area while
// nothing waits), scaled and faded by the presenter's reveal about its anchor, inset by the
// reveal's offset, its laid-out size reported to the presenter. A mouse press anywhere in it
// arms the prompt's keys and gives it the keyboard.
Item {
    id: root
    required property var model
    readonly property var reveal: model.reveal
    // The content's height before the reveal's scale: what the presenter fits the panel to.
    readonly property real contentHeight: content.height

    objectName: "promptPanelView"
    implicitWidth: 480
    implicitHeight: Math.max(content.height, 10)
    focus: true

    Keys.onPressed: (event) => {
        event.accepted = loader.item !== null && loader.item.model.key(event.key, event.modifiers)
    }

    PointHandler {
        onActiveChanged: {
            if (!active || loader.item === null) return
            loader.item.model.arm()
            root.forceActiveFocus()
            if (root.Window.window) root.Window.window.requestActivate()
        }
    }

    // The panel moves by its background.
    DragHandler {
        target: null
        onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
    }

    // A new front request gets a new view made with its model, so no view ever sees another
    // request's model (or none).
    function showPrompt() {
        if (root.model.prompt === null) loader.source = ""
        else loader.setSource("PromptView.qml", { "model": root.model.prompt })
    }
    Connections {
        target: root.model
        function onPromptChanged() { root.showPrompt() }
    }
    Component.onCompleted: showPrompt()

    Item {
        id: content
        objectName: "promptContent"
        x: root.reveal.offsetX
        y: root.reveal.offsetY
        width: 480
        height: loader.item !== null ? loader.item.implicitHeight : 10
        opacity: root.reveal.opacity
        transform: Scale {
            origin.x: root.reveal.anchorX * content.width
            origin.y: root.reveal.anchorY * content.height
            xScale: root.reveal.scale
            yScale: root.reveal.scale
        }
        onWidthChanged: root.model.reportSize(width, height)
        onHeightChanged: root.model.reportSize(width, height)
        Component.onCompleted: root.model.reportSize(width, height)

        Loader {
            id: loader
        }
    }
}
