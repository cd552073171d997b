import QtQuick
import Corvane.Kit
import QtQuick.Layouts

// A section whose own view does not exist yet: its title and a one-line empty state.
Rectangle {
    id: root
    required property string title
    required property string emptyState

    objectName: "sectionPlaceholder"
    color: Colors.brandBackground

    Text {
        objectName: "sectionTitle"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 24
        text: root.title
        font.pixelSize: Fonts.display
        font.weight: Font.DemiBold
        color: Colors.text
    }
    Text {
        objectName: "sectionEmptyState"
        anchors.centerIn: parent
        text: root.emptyState
        font.pixelSize: Fonts.callout
        color: Colors.secondaryText
    }
}
