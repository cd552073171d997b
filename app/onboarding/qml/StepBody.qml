import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// What the install, start and allow steps share: the header, the figure (numbered lines, and a
// drawing when the step gives one) or the problem in its place, the waiting line and buttons, and
// the small print.
Column {
    id: root
    required property OnboardingViewModel model
    required property var content
    property Component drawing: null

    spacing: 16

    StepHeader {
        width: parent.width
        step: root.content.step
        title: root.content.title
        lead: root.content.lead
    }
    Figure {
        objectName: "stepFigure"
        visible: root.content.problem.length === 0 && root.content.figureCaption.length > 0
        width: parent.width
        caption: root.content.figureCaption
        Repeater {
            model: root.content.lines
            delegate: NumberedLine {
                required property int index
                required property string modelData
                objectName: "stepLine" + index
                number: index + 1
                text: modelData
            }
        }
        Loader {
            objectName: "stepDrawing"
            active: root.drawing !== null
            sourceComponent: root.drawing
            width: parent.width
        }
        ToneText {
            objectName: "figureNote"
            visible: text.length > 0
            width: parent.width
            text: root.content.figureNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.body
        }
    }
    ProblemFigure {
        objectName: "stepProblem"
        visible: root.content.problem.length > 0
        width: parent.width
        message: root.content.problem
        advice: root.content.problemAdvice
    }
    // Wraps in a narrow window rather than cutting a button off.
    Flow {
        objectName: "stepActions"
        width: parent.width
        spacing: 10
        visible: waitingLine.visible || buttons.count > 0
        Item {
            visible: waitingLine.visible
            width: waitingLine.implicitWidth
            height: Math.max(waitingLine.implicitHeight, 30)
            WaitingLine {
                id: waitingLine
                objectName: "stepWaiting"
                visible: root.content.waiting.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.content.waiting
            }
        }
        Repeater {
            id: buttons
            model: root.content.buttons
            delegate: GuideButton {
                required property var modelData
                button: modelData
                onPressed: action => root.model.press(action)
            }
        }
    }
    ToneText {
        objectName: "stepSmallPrint"
        visible: text.length > 0
        width: parent.width
        text: root.content.smallPrint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Tertiary
        font.pixelSize: Fonts.body
    }
}
