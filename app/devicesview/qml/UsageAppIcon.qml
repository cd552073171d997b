import QtQuick
import Corvane.Kit
import Corvane.Apps

// A use's program icon, or the dashed question mark when the program is not known.
Item {
    id: icon
    required property string path
    required property bool known
    required property real size
    implicitWidth: size
    implicitHeight: size

    AppIconView {
        anchors.fill: parent
        visible: icon.known
        path: icon.path
        size: icon.size
    }
    ToneSymbol {
        anchors.centerIn: parent
        visible: !icon.known
        name: "questionmark.app.dashed"
        size: icon.size * 0.7
        tone: Tone.Secondary
        Accessible.ignored: true
    }
}
