import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// Who uses the camera and the microphone right now; nothing at all while neither is in use. The
// rows take the panel's width, never the column's, which comes from its rows.
ColumnLayout {
    id: root
    required property var model

    objectName: "menuDeviceRows"
    visible: root.model.deviceRows.count > 0
    spacing: 0
    Hairline {
        Layout.fillWidth: true
    }
    // A Column, not a layout: a Repeater straight in a layout can crash Qt 6.4.
    Column {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: deviceRows
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 6
        Repeater {
            model: root.model.deviceRows
            delegate: RowLayout {
                id: deviceRow
                required property string symbol
                required property string title
                required property string summary
                objectName: "menuDeviceRow"
                width: root.model.panelWidth - 28
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: deviceRow.title + ", " + deviceRow.summary
                ToneSymbol {
                    Layout.preferredWidth: 16
                    name: deviceRow.symbol
                    size: 13
                    tone: Tone.AmberMark
                }
                ToneText {
                    text: deviceRow.title
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                    tone: Tone.Primary
                }
                ToneText {
                    objectName: "menuDeviceSummary"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: deviceRow.summary
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.callout
                    tone: Tone.Secondary
                    elide: Text.ElideRight
                }
            }
        }
    }
}
