import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Panes

// One captured body in the form that suits it: JSON or text in lines, a picture, or a one-line
// placeholder; a corner note when only its start was kept.
Item {
    id: body
    required property var model

    ToneFill {
        anchors.fill: parent
        tone: Tone.Surface
    }
    // The text's own row of actions, above it so it never covers a line.
    Item {
        id: actions
        objectName: "bodyActions"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: body.model.state === BodyViewModel.Lines
        height: visible ? 30 : 0
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            BusyIndicator {
                objectName: "bodyFinishing"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                visible: body.model.finishing
                running: visible
            }
            SquareButton {
                objectName: "bodyCopy"
                visible: body.model.canCopy
                kind: SquareButtonStyle.Normal
                text: body.model.copyTitle
                onClicked: body.model.copy()
            }
        }
    }
    TextLinesList {
        objectName: "bodyLines"
        anchors.top: actions.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        topMargin: 0
        visible: body.model.state === BodyViewModel.Lines
        linesModel: body.model.lines
    }
    Flickable {
        objectName: "bodyImageArea"
        anchors.fill: parent
        anchors.margins: 12
        visible: body.model.state === BodyViewModel.Image
        clip: true
        contentWidth: Math.max(width, picture.sourceWidth)
        contentHeight: Math.max(height, picture.sourceHeight)
        boundsBehavior: Flickable.StopAtBounds
        BodyImageItem {
            id: picture
            objectName: "bodyImage"
            width: parent.width
            height: parent.height
            image: body.model.image
        }
    }
    MonospacedCaption {
        objectName: "bodyPlaceholder"
        anchors.fill: parent
        visible: body.model.state === BodyViewModel.Placeholder
        text: body.model.placeholderText
    }
    BusyIndicator {
        objectName: "bodyProgress"
        anchors.centerIn: parent
        width: 24
        height: 24
        visible: body.model.state === BodyViewModel.Progress || body.model.state === BodyViewModel.Working
        running: visible
    }
    ToneFill {
        objectName: "bodyPartialNote"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        visible: body.model.hasPartialNote
        width: noteText.implicitWidth + 12
        height: noteText.implicitHeight + 6
        tone: Tone.Raised
        ToneText {
            id: noteText
            objectName: "bodyPartialNoteText"
            anchors.centerIn: parent
            text: body.model.partialNote
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
}
