import QtQuick
import Corvane.Kit
import Corvane.Apps

// A program's icon in a `size` square: its desktop entry's icon from the icon theme, else the
// generic symbol of an executable.
Item {
    id: icon
    required property string path
    property real size: 52
    readonly property url source: AppIcons.source(path)
    readonly property bool own: source.toString().length > 0

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        objectName: "appIconImage"
        anchors.fill: parent
        visible: icon.own
        source: icon.source
        // Twice the square, so the icon stays sharp on a high-density screen.
        sourceSize: Qt.size(Math.ceil(icon.size * 2), Math.ceil(icon.size * 2))
        smooth: true
        mipmap: true
    }

    ToneSymbol {
        objectName: "appIconGeneric"
        anchors.fill: parent
        visible: !icon.own
        size: icon.size
        name: "terminal"
        tone: Tone.Secondary
    }
}
