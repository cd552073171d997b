import QtQuick
import Corvane.Kit

// The Composer sheets' frame: a title bar (the title, then "Done", which Escape presses too), a
// hairline, and the content under it, filling the rest of the frame's fixed size from its top
// left corner, all on the brand surface.
ToneFill {
    id: frame
    required property var model
    // The sheet's own view, placed in the body.
    default property alias content: body.data
    // Where a sheet made from code places its view.
    readonly property alias body: body
    signal done()

    implicitWidth: model.sheetWidth
    implicitHeight: model.sheetHeight
    width: model.sheetWidth
    height: model.sheetHeight
    tone: Tone.Surface

    Item {
        id: bar
        width: parent.width
        height: done.implicitHeight + 32
        ToneText {
            objectName: "sheetTitle"
            x: 16
            width: parent.width - 48 - done.width
            anchors.verticalCenter: parent.verticalCenter
            text: frame.model.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Fonts.headline
            font.weight: Font.Medium
            tone: Tone.Primary
        }
        SquareButton {
            id: done
            objectName: "sheetDoneButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            kind: SquareButtonStyle.Normal
            text: frame.model.doneTitle
            onClicked: frame.done()
        }
    }
    Hairline {
        id: line
        anchors.top: bar.bottom
        width: parent.width
    }
    Item {
        id: body
        objectName: "sheetBody"
        anchors.top: line.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: frame.visible
        onActivated: frame.done()
    }
}
