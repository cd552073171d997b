import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// One row of the restriction panel: the symbol, the title and sentence, and the switch.
RowLayout {
    id: row
    required property RestrictionControlModel model
    required property string symbol
    required property int tone
    spacing: 12

    ToneSymbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
        Layout.preferredWidth: 18
        name: row.symbol
        size: 18
        tone: row.tone
        Accessible.ignored: true
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.minimumWidth: 200
        Layout.alignment: Qt.AlignTop
        spacing: 2
        ToneText {
            text: row.model.name
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
            font.weight: Font.Medium
        }
        ToneText {
            Layout.fillWidth: true
            text: row.model.explanation
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.body
        }
    }
    RestrictionControl {
        Layout.alignment: Qt.AlignTop
        objectName: row.model.isLock ? "lockControl" : "travelControl"
        model: row.model
        asSwitch: true
        hidesLabel: true
    }
}
