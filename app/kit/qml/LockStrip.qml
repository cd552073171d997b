import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// What the lock banners share: the symbol and the sentence in a row, the buttons (its children)
// at the trailing end, on `fill` with a 3-point bar of `color` along the leading edge.
Item {
    id: strip
    required property color color
    required property color fill
    required property string symbol
    required property string text
    default property alias buttons: buttonRow.data

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 20
    Accessible.role: Accessible.Grouping
    Accessible.name: text

    Rectangle {
        objectName: "lockStripFill"
        anchors.fill: parent
        color: strip.fill
    }
    Rectangle {
        objectName: "lockStripBar"
        width: 3
        height: parent.height
        color: strip.color
    }
    RowLayout {
        id: row
        x: 14
        width: strip.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolImage {
            objectName: "lockStripSymbol"
            name: strip.symbol
            color: strip.color
            size: 15
        }
        Text {
            objectName: "lockStripText"
            Layout.fillWidth: true
            text: strip.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.text
            font.pixelSize: Fonts.body
        }
        RowLayout {
            id: buttonRow
            spacing: 8
        }
    }
}
