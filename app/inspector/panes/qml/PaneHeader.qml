import QtQuick
import Corvane.Kit

// A pane's title row, exactly 32 points high: the title, then what the pane puts after it (its
// tabs, chips and buttons), 10 points apart, 12 points in from each side.
Item {
    id: header
    required property string title
    // What follows the title; it fills the rest of the row.
    default property alias trailing: trailingArea.data

    implicitHeight: 32
    height: 32

    ToneText {
        id: titleText
        objectName: "paneTitle"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        textFormat: Text.PlainText
        font.pixelSize: Fonts.callout
        font.weight: Font.Medium
        tone: Tone.Primary
    }
    Item {
        id: trailingArea
        objectName: "paneHeaderTrailing"
        // A pane at its narrowest cuts its last tabs rather than draw them over its neighbour.
        clip: true
        anchors.left: titleText.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
    ToneFill {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        tone: Tone.Hairline
    }
}
