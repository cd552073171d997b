import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The heading of a settings pane: its title, and a line under it that says what the pane is for.
ColumnLayout {
    id: pane
    required property string title
    property string subtitle: ""

    objectName: "paneTitle"
    spacing: 4
    Layout.fillWidth: true

    Text {
        objectName: "paneTitleText"
        text: pane.title
        textFormat: Text.PlainText
        color: Colors.text
        font.pixelSize: Fonts.title
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "paneSubtitleText"
        visible: pane.subtitle.length > 0
        Layout.fillWidth: true
        text: pane.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Colors.secondaryText
        font.pixelSize: Fonts.body
    }
}
