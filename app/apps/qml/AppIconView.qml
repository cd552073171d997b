import QtQuick
import Corvane.Kit

// A program's icon in a `size` square. The desktop names no icon for an executable's path, so
// every program shows the generic one of an executable.
Item {
    id: icon
    required property string path
    property real size: 52

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SymbolImage {
        anchors.fill: parent
        size: icon.size
        name: "terminal"
        color: Colors.secondaryText
    }
}
