import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Widget

// The medium size's busiest programs, at the bottom: each with its rate and its share of the
// traffic, or "No active apps".
ColumnLayout {
    id: column
    objectName: "topAppsColumn"
    required property TrafficWidgetModel model
    spacing: 7

    Item {
        Layout.fillHeight: true
    }

    ToneText {
        text: WidgetTexts.t.topApps
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.micro
        font.weight: Font.Medium
        font.letterSpacing: 0.6
    }

    ToneText {
        objectName: "noApps"
        visible: column.model.noApps
        text: WidgetTexts.t.noApps
        textFormat: Text.PlainText
        tone: Tone.Tertiary
        font.pixelSize: Fonts.caption
    }

    Repeater {
        objectName: "appRows"
        model: column.model.apps

        delegate: Column {
            id: row
            required property string key
            required property string name
            required property string rate
            required property real share
            required property string accessibleLabel
            objectName: "appRow-" + row.key
            Layout.fillWidth: true
            spacing: 3

            Accessible.role: Accessible.StaticText
            Accessible.name: row.accessibleLabel

            RowLayout {
                width: row.width
                spacing: 7

                ToneText {
                    objectName: "appName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    tone: Tone.Primary
                    font.pixelSize: Fonts.caption
                    font.weight: Font.Medium
                    Accessible.ignored: true
                }

                ToneText {
                    objectName: "appRate"
                    Layout.leftMargin: 4
                    text: row.rate
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.caption
                    Accessible.ignored: true
                }
            }

            Rectangle {
                objectName: "shareTrack"
                width: row.width
                height: 2
                color: column.model.shareTrack

                Rectangle {
                    objectName: "shareFill"
                    width: parent.width * row.share
                    height: parent.height
                    color: column.model.shareFill
                }
            }
        }
    }
}
