import QtQuick
import Corvane.Kit

// Every symbol of SymbolIcons' table with its name: the screenshot command's picture of them.
Rectangle {
    implicitWidth: 720
    implicitHeight: 40 + Math.ceil(SymbolIcons.names().length / 4) * 56
    color: Colors.window

    Grid {
        x: 20
        y: 20
        columns: 4
        columnSpacing: 12
        rowSpacing: 16

        Repeater {
            model: SymbolIcons.names()
            delegate: Row {
                required property string modelData
                width: 160
                spacing: 8
                SymbolImage {
                    name: parent.modelData
                    size: 28
                }
                Text {
                    width: 124
                    text: parent.modelData
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.footnote
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
