import QtQuick
import Corvane.Kit

// A tab or a hosted view that is not built yet: its title and one line.
ToneFill {
    id: root
    property string title: ""
    required property string line

    objectName: "inspectorTabPlaceholder"
    tone: Tone.Background

    ToneText {
        objectName: "placeholderTitle"
        visible: root.title.length > 0
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 20
        text: root.title
        font.pixelSize: Fonts.title
        font.weight: Font.DemiBold
        tone: Tone.Primary
    }
    ToneText {
        objectName: "placeholderLine"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 24)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: root.line
        font.pixelSize: Fonts.callout
        tone: Tone.Secondary
    }
}
