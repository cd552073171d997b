import QtQuick
import Corvane.Kit

// The down and up colours under a card's bars.
Row {
    id: legend
    required property var texts
    spacing: 6
    Accessible.ignored: true
    Rectangle { width: 8; height: 8; anchors.verticalCenter: parent.verticalCenter; color: Colors.brandAccent }
    Text { text: legend.texts.down; color: Colors.secondaryText; font.pixelSize: Fonts.caption }
    Item { width: 2; height: 1 }
    Rectangle { width: 8; height: 8; anchors.verticalCenter: parent.verticalCenter; color: Colors.brandSecondaryText }
    Text { text: legend.texts.up; color: Colors.secondaryText; font.pixelSize: Fonts.caption }
}
