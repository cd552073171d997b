import QtQuick
import Corvane.Kit
import Corvane.Connections

// Whether the list follows the live feed: an accent square and "Live", or the amber pause symbol
// and "Paused". Read out as one element.
Row {
    id: indicator
    required property bool paused
    required property int titleTone
    required property string title
    required property string accessibleName
    property font font
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    ToneFill {
        visible: !indicator.paused
        width: 8
        height: 8
        anchors.verticalCenter: parent.verticalCenter
        tone: Tone.Accent
    }
    ToneSymbol {
        visible: indicator.paused
        name: "pause.fill"
        size: 10
        tone: Tone.AmberMark
        anchors.verticalCenter: parent.verticalCenter
    }
    ToneText {
        objectName: "liveTitle"
        text: indicator.title
        font: indicator.font
        tone: indicator.titleTone
    }
}
