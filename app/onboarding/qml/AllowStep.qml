import QtQuick
import Corvane.Onboarding

// The third step: filtering switched on, with a drawing of the password dialog that asks for it.
StepBody {
    id: step
    objectName: "allowStep"
    drawing: alert

    Component {
        id: alert
        Item {
            implicitHeight: drawingItem.height
            height: implicitHeight
            PasswordDialogMiniature {
                id: drawingItem
                objectName: "alertDrawing"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 330)
                texts: step.model.texts
            }
        }
    }
}
