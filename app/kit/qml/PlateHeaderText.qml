import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A column header of a plate table (its `text`): one line, cut when too long, placed in the width
// it is given by `alignment` (Qt.AlignLeft, Qt.AlignRight, Qt.AlignHCenter, with a vertical flag
// if wanted).
Text {
    id: header
    property int alignment: Qt.AlignLeft | Qt.AlignVCenter

    // All the width its column offers; the alignment places the text within it.
    Layout.fillWidth: true
    textFormat: Text.PlainText
    color: Colors.tertiaryText
    font.pixelSize: Fonts.footnote
    maximumLineCount: 1
    elide: Text.ElideRight
    horizontalAlignment: alignment & (Qt.AlignLeft | Qt.AlignRight | Qt.AlignHCenter)
    verticalAlignment: (alignment & (Qt.AlignTop | Qt.AlignBottom | Qt.AlignVCenter)) || Qt.AlignVCenter
}
