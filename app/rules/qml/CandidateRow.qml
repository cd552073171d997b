import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// One rule of the worked example: its action, program and host, pips and reason; the winner
// lit with an accent wash and a bar along its leading edge.
ColumnLayout {
    id: candidate
    required property string key
    required property int action
    required property string programText
    required property string hostText
    required property bool pipsHost
    required property bool pipsPort
    required property bool pipsTransport
    required property string reason
    required property bool wins
    required property int ink
    required property int programTone
    required property int fill
    required property int index
    spacing: 0

    Hairline {
        Layout.fillWidth: true
    }
    ToneFill {
        objectName: "candidate" + candidate.index
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 16
        tone: candidate.fill
        Accessible.role: Accessible.StaticText
        Accessible.name: candidate.programText + " " + candidate.hostText + ", " + candidate.reason
        ToneFill {
            visible: candidate.wins
            width: 2
            height: parent.height
            tone: Tone.Accent
        }
        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
            VerdictChip {
                verdict: candidate.action
            }
            Row {
                Layout.fillWidth: true
                spacing: 5
                clip: true
                ToneText {
                    id: programLabel
                    width: Math.min(implicitWidth, parent.width * 0.45)
                    text: candidate.programText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: candidate.programTone
                    font.pixelSize: Fonts.body
                }
                ToneText {
                    width: Math.max(0, parent.width - programLabel.width - 5)
                    text: candidate.hostText
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    tone: candidate.ink
                    font.pixelSize: Fonts.body
                    font.family: Fonts.monospace
                }
            }
            SpecificityPipsView {
                host: candidate.pipsHost
                port: candidate.pipsPort
                transport: candidate.pipsTransport
            }
            ToneText {
                objectName: "candidateReason"
                Layout.preferredWidth: 170
                horizontalAlignment: Text.AlignRight
                text: candidate.reason
                textFormat: Text.PlainText
                elide: Text.ElideRight
                tone: candidate.ink
                font.pixelSize: Fonts.caption
            }
        }
    }
}
