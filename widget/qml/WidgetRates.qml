import QtQuick
import Corvane.Kit
import Corvane.Widget

// The download above the upload; the download in the accent colour.
Column {
    id: rates
    required property TrafficWidgetModel model
    spacing: 9

    WidgetRate {
        objectName: "downRate"
        symbol: rates.model.downSymbol
        label: rates.model.downLabel
        number: rates.model.downNumber
        unit: rates.model.downUnit
        accessibleLabel: rates.model.downAccessibleLabel
        symbolColor: rates.model.accent
        numberColor: rates.model.accent
    }

    WidgetRate {
        objectName: "upRate"
        symbol: rates.model.upSymbol
        label: rates.model.upLabel
        number: rates.model.upNumber
        unit: rates.model.upUnit
        accessibleLabel: rates.model.upAccessibleLabel
        symbolColor: secondaryInk.color
        numberColor: primaryInk.color
    }

    ToneColor { id: primaryInk; tone: Tone.Primary }
    ToneColor { id: secondaryInk; tone: Tone.Secondary }
}
