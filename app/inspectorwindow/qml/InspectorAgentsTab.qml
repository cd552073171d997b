import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The Agents tab: before any agent call, what brings some; then the session list, the chosen
// session and what left this computer, in three columns split by hairlines.
Rectangle {
    id: root
    required property var model

    objectName: "agentsTab"
    color: Colors.brandBackground

    ColumnLayout {
        objectName: "noAgentCalls"
        visible: !root.model.hasCalls
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 10
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: root.model.emptySymbol
            size: 30
            color: Colors.secondaryText
        }
        Text {
            objectName: "noAgentCallsTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.model.emptyTitle
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
            color: Colors.text
        }
        Text {
            objectName: "noAgentCallsDescription"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.model.emptyDescription
            font.pixelSize: Fonts.body
            color: Colors.secondaryText
        }
    }

    RowLayout {
        objectName: "agentColumns"
        visible: root.model.hasCalls
        anchors.fill: parent
        spacing: 0
        InspectorTabPlaceholder {
            objectName: "agentSessionList"
            Layout.preferredWidth: 260
            Layout.fillHeight: true
            line: root.model.pendingLine
        }
        Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Colors.brandHairline }
        InspectorTabPlaceholder {
            objectName: "agentSessionMain"
            Layout.minimumWidth: 480
            Layout.fillWidth: true
            Layout.fillHeight: true
            line: root.model.pendingLine
        }
        Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: Colors.brandHairline }
        InspectorTabPlaceholder {
            objectName: "agentLeftComputerPanel"
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            line: root.model.pendingLine
        }
    }
}
