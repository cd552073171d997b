import QtQuick
import QtQuick.Layouts
import Corvane.Widget

// The small size: the header at the top, the rates or the off state at the bottom.
ColumnLayout {
    id: small
    objectName: "smallTrafficView"
    required property TrafficWidgetModel model
    spacing: 7

    WidgetHeader {
        model: small.model
    }

    Item {
        Layout.fillHeight: true
    }

    WidgetRates {
        objectName: "smallRates"
        visible: !small.model.off
        model: small.model
    }

    WidgetOffState {
        objectName: "smallOffState"
        Layout.fillWidth: true
        visible: small.model.off
    }
}
