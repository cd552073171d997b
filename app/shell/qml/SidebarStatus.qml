import QtQuick
import QtQuick.Layouts

// The protection status at the foot of the sidebar; a click opens the set-up guide.
Item {
    id: root
    required property var model
    required property var colors
    // A view model's tone (its Tone number) in the current appearance.
    function toneColor(tone) {
        return [colors.primary, colors.secondary, colors.tertiary, colors.accent, colors.amber, colors.red,
                colors.white][tone]
    }

    objectName: "sidebarStatus"
    implicitHeight: content.implicitHeight + 20
    implicitWidth: content.implicitWidth + 32
    Accessible.role: Accessible.Button
    Accessible.name: model.statusAccessibilityLabel

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        Rectangle {
            objectName: "sidebarStatusSymbol"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            radius: 9
            color: root.toneColor(root.model.statusSymbolTone)
        }
        ColumnLayout {
            spacing: 1
            Text {
                objectName: "sidebarStatusTitle"
                text: root.model.statusTitle
                font.pixelSize: 13
                font.weight: Font.Medium
                color: root.toneColor(root.model.statusTitleTone)
            }
            Text {
                objectName: "sidebarStatusDetail"
                text: root.model.statusDetail
                font.pixelSize: 11
                color: root.toneColor(root.model.statusDetailTone)
            }
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "sidebarStatusHelp"
            text: "?"
            font.pixelSize: 11
            color: root.colors.tertiary
            opacity: hover.hovered ? 1 : 0
            Accessible.ignored: true
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: root.model.openGuide() }
    ToolTipText {
        visible: hover.hovered
        text: root.model.statusTooltip
        colors: root.colors
    }
}
