import QtQuick
import Corvane.Kit

// A square tile with the upper-case first letter of `name` ("?" for none), where no icon is at hand.
Rectangle {
    id: tile
    required property string name
    required property real size

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    color: Colors.brandRaisedSurface
    border.width: 1
    border.color: Colors.brandHairline
    Accessible.ignored: true

    Text {
        objectName: "letterTileText"
        anchors.centerIn: parent
        text: KitTexts.letterTile(tile.name)
        textFormat: Text.PlainText
        color: Colors.secondaryText
        font.pixelSize: Math.max(1, tile.size * 0.46)
        font.weight: Font.Medium
    }
}
