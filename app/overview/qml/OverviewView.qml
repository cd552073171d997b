import QtQuick
import QtQuick.Window

// The Overview section: the simple or the geek dashboard, by the interface mode. It tells the
// model whether it can be seen, so the dashboards' timelines tick only then.
Item {
    id: root
    required property var model
    readonly property bool seen: visible && Window.window !== null && Window.window.visible
                                 && Window.window.visibility !== Window.Minimized
    implicitWidth: 1000
    implicitHeight: 700

    onSeenChanged: root.model.setShown(seen)
    Component.onCompleted: root.model.setShown(seen)
    Component.onDestruction: if (root.model) root.model.setShown(false)

    Loader {
        objectName: "overviewDashboard"
        anchors.fill: parent
        sourceComponent: root.model.geek ? geekDashboard : simpleDashboard
    }
    Component {
        id: simpleDashboard
        SimpleOverview { model: root.model }
    }
    Component {
        id: geekDashboard
        GeekOverview { model: root.model }
    }
}
