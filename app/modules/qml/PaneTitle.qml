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

    ToneText {
        objectName: "paneTitleText"
        text: pane.title
        textFormat: Text.PlainText
        tone: Tone.Primary
        font.pixelSize: Fonts.title
        font.weight: Font.DemiBold
    }
    ToneText {
        objectName: "paneSubtitleText"
        visible: pane.subtitle.length > 0
        Layout.fillWidth: true
        text: pane.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.body
    }
}
