import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The small live map of who talks to whom, with the way to the Map section.
OverviewCard {
    id: card
    required property var model
    title: model.texts.mapTitle
    trailing: SquareButton {
        objectName: "openMap"
        kind: SquareButtonStyle.Link
        text: card.model.texts.openMap
        onClicked: card.model.openMap()
    }

    Item {
        objectName: "mapArea"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(width, 320)
        Layout.bottomMargin: 14
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        RingMapView {
            anchors.centerIn: parent
            width: Math.min(parent.width, 320)
            height: width
            model: card.model.ringMap
        }
    }
}
