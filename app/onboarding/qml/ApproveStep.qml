import QtQuick
import Corvane.Onboarding

// The second step: start the filter's service with an administrator's password, or restart where
// systemd does not run the computer.
StepBody {
    id: step
    objectName: "approveStep"
    drawing: step.content.drawsDialog ? dialog : null

    Component {
        id: dialog
        Item {
            implicitHeight: miniature.height
            height: implicitHeight
            PasswordDialogMiniature {
                id: miniature
                objectName: "settingsMiniature"
                width: Math.min(parent.width, 330)
                texts: step.model.texts
            }
        }
    }
}
