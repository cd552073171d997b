import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// One step of the precedence ladder: its number, title and content, and a hairline under it
// unless it is the last.
ColumnLayout {
    id: step
    required property int number
    required property string title
    property bool last: false
    default property alias content: body.data
    spacing: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 12
        ToneText {
            Layout.preferredWidth: 22
            Layout.alignment: Qt.AlignTop
            text: step.number
            textFormat: Text.PlainText
            tone: Tone.Accent
            font.pixelSize: Fonts.headline
            font.family: Fonts.monospace
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            ToneText {
                text: step.title
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 8
            }
        }
    }
    Hairline {
        visible: !step.last
        Layout.fillWidth: true
    }
}
