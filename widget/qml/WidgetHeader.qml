import QtQuick
import Corvane.Kit
import Corvane.Widget

// The shield and the product's name.
Row {
    id: header
    objectName: "widgetHeader"
    required property TrafficWidgetModel model
    spacing: 6

    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: "shield.lefthalf.filled"
        size: 12
        color: header.model.accent
    }

    ToneText {
        anchors.verticalCenter: parent.verticalCenter
        text: WidgetTexts.t.header
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
        font.weight: Font.Medium
    }
}
