import QtQuick
import Corvane.Kit

// A square outlined badge holding one symbol in `tint`: `size` the badge's side, `glyph` the
// symbol's.
Rectangle {
    id: badge
    required property string symbol
    required property color tint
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
