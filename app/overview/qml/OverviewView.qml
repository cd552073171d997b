import QtQuick

// The Overview section: the simple or the geek dashboard, by the interface mode.
Item {
    id: root
    required property var model
    implicitWidth: 1000
    implicitHeight: 700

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
