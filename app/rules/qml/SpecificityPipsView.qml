import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Rules

// Three pips for host, port and protocol, lit for what the rule names, widths by weight, and the
// score beside them when `showsScore`.
Row {
    id: view
    required property bool host
    required property bool port
    required property bool transport
    property bool showsScore: false
    readonly property int score: RulesTexts.specificityScore(host, port, transport)

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: RulesTexts.specificityLabel(host, port, transport)
    ToolTip.visible: hover.hovered
    ToolTip.text: RulesTexts.t.pipsHelp
    ToolTip.delay: 600

    HoverHandler {
        id: hover
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: [{ lit: view.host, width: 14 }, { lit: view.port, width: 9 }, { lit: view.transport, width: 6 }]
            delegate: Rectangle {
                id: pip
                required property var modelData
                required property int index
                objectName: "pip" + index
                readonly property bool lit: modelData.lit
                width: modelData.width
                height: 8
                color: pipLook.fill
                border.width: 1
                border.color: pipLook.border
                InteractionColors { id: pipLook; look: InteractionColors.Pip; selected: pip.lit }
            }
        }
    }
    ToneText {
        objectName: "pipsScore"
        visible: view.showsScore
        anchors.verticalCenter: parent.verticalCenter
        text: view.score
        textFormat: Text.PlainText
        tone: Tone.Tertiary
        font.pixelSize: Fonts.footnote
        font.family: Fonts.monospace
    }
}
