import QtQuick
import Corvane.Kit
import Corvane.Rules

// The rule editor as a sheet over the section: a dimmed backdrop that takes every click, and the
// editor centred on it.
ToneFill {
    id: sheet
    required property RuleEditorModel model
    tone: Tone.Scrim

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    RuleEditor {
        objectName: "ruleEditor"
        anchors.centerIn: parent
        width: Math.max(720, Math.min(800, sheet.width - 24))
        height: Math.max(460, Math.min(600, sheet.height - 24))
        model: sheet.model
    }
}
