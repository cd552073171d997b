import QtQuick
import Corvane.Kit

// A square outlined badge holding one symbol in `tint`: `size` the badge's side, `glyph` the
// symbol's.
Rectangle {
    id: badge
    required property string symbol
    // The tint: the kit tone a model hands, the only colour a view gives.
    property int tone: Tone.Clear
    readonly property color tint: Colors.toneColors[tone]
    required property real size
    required property real glyph

    width: size
    height: size
    color: "transparent"
    border.width: 1
    border.color: tint
    Accessible.ignored: true

    SymbolImage {
        objectName: "squareBadgeSymbol"
        anchors.centerIn: parent
        name: badge.symbol
        color: badge.tint
        size: badge.glyph
    }
}
