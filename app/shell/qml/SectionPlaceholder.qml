import QtQuick
import Corvane.Kit
import QtQuick.Layouts

// A section whose own view does not exist yet: its title and a one-line empty state.
ToneFill {
    id: root
    required property string title
    required property string emptyState

    objectName: "sectionPlaceholder"
    tone: Tone.Background

    ToneText {
        objectName: "sectionTitle"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 24
        text: root.title
        font.pixelSize: Fonts.display
        font.weight: Font.DemiBold
        tone: Tone.Primary
    }
    ToneText {
        objectName: "sectionEmptyState"
        anchors.centerIn: parent
        text: root.emptyState
        font.pixelSize: Fonts.callout
        tone: Tone.Secondary
    }
}
