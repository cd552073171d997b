import QtQuick
import Corvane.Kit

// A symbol of SymbolIcons' table (a system symbol name) drawn in one colour.
Image {
    id: symbol
    required property string name
    property color color: Colors.text
    property real size: 24

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: SymbolIcons.url(name, color)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
