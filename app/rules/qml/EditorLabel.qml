import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The label cell of an editor grid row, 80 points wide.
Text {
    Layout.preferredWidth: 80
    Layout.alignment: Qt.AlignTop
    topPadding: 4
    textFormat: Text.PlainText
    color: Colors.secondaryText
    font.pixelSize: Fonts.body
}
