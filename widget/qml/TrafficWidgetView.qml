import QtQuick
import Corvane.Kit
import Corvane.Widget

// The widget in its size: the card behind the content, and the small or the medium view.
Item {
    id: view
    objectName: "trafficWidgetView"
    required property TrafficWidgetModel model

    implicitWidth: model.widgetWidth
    implicitHeight: model.widgetHeight
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "widgetCard"
        anchors.fill: parent
        radius: 18
        color: view.model.background
    }

    SmallTrafficView {
        anchors.fill: parent
        anchors.margins: 16
        visible: !view.model.medium
        model: view.model
    }

    MediumTrafficView {
        anchors.fill: parent
        anchors.margins: 16
        visible: view.model.medium
        model: view.model
    }
}
