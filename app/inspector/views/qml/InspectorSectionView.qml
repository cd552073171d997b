import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Views

// The Inspector section of the main window: a vertical scroll over one status panel with its
// header, at most 860 points wide against the leading edge.
ToneFill {
    id: root
    required property InspectorStatusPanelModel model

    objectName: "inspectorSection"
    tone: Tone.Background

    ScrollView {
        id: scroll
        objectName: "inspectorSectionScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Item {
            width: scroll.availableWidth
            implicitHeight: panel.implicitHeight + 48
            InspectorStatusPanel {
                id: panel
                objectName: "inspectorStatusPanel"
                x: 24
                y: 24
                width: Math.min(860, parent.width - 48)
                showsHeader: true
                model: root.model
                shown: root.visible
            }
        }
    }
}
