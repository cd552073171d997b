import QtQuick
import QtQuick.Layouts
import Corvane.Widget

// The medium size: the header, then the rates beside the busiest programs, or the off state.
ColumnLayout {
    id: medium
    objectName: "mediumTrafficView"
    required property TrafficWidgetModel model
    spacing: 7

    WidgetHeader {
        model: medium.model
    }

    RowLayout {
        objectName: "mediumLive"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: !medium.model.off
        spacing: 14

        WidgetRates {
            objectName: "mediumRates"
            Layout.preferredWidth: 118
            Layout.alignment: Qt.AlignLeft | Qt.AlignBottom
            model: medium.model
        }

        Rectangle {
            objectName: "mediumRule"
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: medium.model.divider
        }

        TopAppsColumn {
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: medium.model
        }
    }

    Item {
        Layout.fillHeight: true
        visible: medium.model.off
    }

    WidgetOffState {
        objectName: "mediumOffState"
        Layout.fillWidth: true
        visible: medium.model.off
    }
}
