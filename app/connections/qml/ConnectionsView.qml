import QtQuick
import Corvane.Kit
import Corvane.Connections

// The main window's Connections section: the simple list or the geek table after the mode.
Item {
    id: root
    required property ConnectionsViewModel model

    Loader {
        anchors.fill: parent
        active: root.model.geek && root.model.geekConnections !== null
        visible: active
        sourceComponent: GeekConnections { objectName: "geekConnections"; model: root.model.geekConnections }
    }
    Loader {
        anchors.fill: parent
        active: !root.model.geek && root.model.simpleConnections !== null
        visible: active
        sourceComponent: SimpleConnections { objectName: "simpleConnections"; model: root.model.simpleConnections }
    }
}
