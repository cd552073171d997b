import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Agents

// The Agents tab: before any agent call, what brings some; then the session list, the chosen
// session and what left this computer, in three columns split by hairlines.
ToneFill {
    id: root
    required property var model
    // Toward the window's least width the side columns give up some room, so all three still fit.
    readonly property bool narrow: width < 1140

    objectName: "agentsTab"
    tone: Tone.Background

    ColumnLayout {
        objectName: "noAgentCalls"
        visible: !root.model.hasCalls
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 10
        ToneSymbol {
            Layout.alignment: Qt.AlignHCenter
            name: root.model.emptySymbol
            size: 30
            tone: Tone.Secondary
        }
        ToneText {
            objectName: "noAgentCallsTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.model.emptyTitle
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
            tone: Tone.Primary
        }
        ToneText {
            objectName: "noAgentCallsDescription"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.model.emptyDescription
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
    }

    Row {
        objectName: "agentColumns"
        visible: root.model.hasCalls
        anchors.fill: parent
        spacing: 0
        AgentSessionList {
            width: root.narrow ? 220 : 260
            height: parent.height
            model: root.model.sessionList
        }
        ToneFill { width: 1; height: parent.height; tone: Tone.Hairline }
        AgentSessionMain {
            width: Math.max(360, root.width - (root.narrow ? 220 + 280 : 260 + 320) - 2)
            height: parent.height
            model: root.model.sessionMain
        }
        ToneFill { width: 1; height: parent.height; tone: Tone.Hairline }
        AgentLeftComputerPanel {
            width: root.narrow ? 280 : 320
            height: parent.height
            model: root.model.leftPanel
        }
    }
}
