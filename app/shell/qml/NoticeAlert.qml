import QtQuick
import Corvane.Kit

// An alert of the crash guard: the style's symbol, the title, the text and the buttons, the first
// of them the default (Return), the model's close button also on Escape once the alert has the focus.
ToneFill {
    id: root
    required property var model

    objectName: "noticeAlert"
    implicitWidth: 520
    implicitHeight: content.implicitHeight + 40
    tone: Tone.Surface
    focus: true
    Keys.onReturnPressed: root.model.choose(0)
    Keys.onEnterPressed: root.model.choose(0)
    Keys.onEscapePressed: root.model.choose(root.model.closeButton)

    // Positioners, not layouts: wrapped text is only as tall as its width makes it.
    Row {
        id: content
        x: 20
        y: 20
        spacing: 16

        ToneSymbol {
            objectName: "noticeAlertSymbol"
            name: root.model.symbol
            size: 40
            tone: root.model.symbolTone
        }
        Column {
            width: root.implicitWidth - 40 - 40 - content.spacing
            spacing: 10
            ToneText {
                objectName: "noticeAlertTitle"
                width: parent.width
                text: root.model.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
                tone: Tone.Primary
            }
            ToneText {
                objectName: "noticeAlertMessage"
                width: parent.width
                text: root.model.message
                // A report's file name and the filter's words come from outside the view.
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.body
                lineHeight: 1.15
                tone: Tone.Secondary
            }
            Item {
                width: parent.width
                height: 6
            }
            Flow {
                objectName: "noticeAlertButtons"
                width: parent.width
                layoutDirection: Qt.RightToLeft
                spacing: 8
                Repeater {
                    model: root.model.buttons
                    SquareButton {
                        required property string modelData
                        required property int index
                        objectName: "noticeAlertButton" + index
                        kind: index === 0 ? SquareButtonStyle.Primary : SquareButtonStyle.Normal
                        text: modelData
                        onClicked: root.model.choose(index)
                    }
                }
            }
        }
    }
}
