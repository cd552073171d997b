import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The connections of the last 30 minutes as a small chart, with its legend.
ColumnLayout {
    id: root
    required property var model

    objectName: "menuBarPulse"
    spacing: 3
    PulseChart {
        objectName: "menuBarPulseChart"
        Layout.fillWidth: true
        Layout.preferredHeight: 36
        samples: root.model.pulse
        chartHeight: 36
    }
    RowLayout {
        Layout.fillWidth: true
        Accessible.ignored: true
        ToneText {
            text: root.model.pulseFrom
            font.pixelSize: Fonts.footnote
            tone: Tone.Tertiary
        }
        Item { Layout.fillWidth: true }
        Row {
            ToneText {
                text: root.model.pulseAllowed
                font.pixelSize: Fonts.footnote
                tone: Tone.Tertiary
            }
            ToneText {
                text: root.model.pulseBlocked
                font.pixelSize: Fonts.footnote
                tone: Tone.Red
            }
            ToneText {
                text: root.model.pulseSeparator
                font.pixelSize: Fonts.footnote
                tone: Tone.Tertiary
            }
            ToneText {
                text: root.model.pulseAsked
                font.pixelSize: Fonts.footnote
                tone: Tone.Amber
            }
        }
        Item { Layout.fillWidth: true }
        ToneText {
            text: root.model.pulseTo
            font.pixelSize: Fonts.footnote
            tone: Tone.Tertiary
        }
    }
}
