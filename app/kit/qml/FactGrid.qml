import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// Labelled facts in two columns, `facts` a list of { label, value }: the labels secondary, the
// values wrapping in the remaining width, each row aligned on its first baseline.
GridLayout {
    id: grid
    required property var facts

    columns: 2
    columnSpacing: 20
    rowSpacing: 7

    Repeater {
        model: grid.facts
        delegate: Text {
            required property var modelData
            required property int index
            objectName: "factLabel" + index
            Layout.row: index
            Layout.column: 0
            Layout.alignment: Qt.AlignLeft | Qt.AlignBaseline
            text: modelData.label
            textFormat: Text.PlainText
            color: Colors.secondaryText
            font.pixelSize: Fonts.body
            Accessible.name: modelData.label + ", " + modelData.value
        }
    }
    Repeater {
        model: grid.facts
        delegate: Text {
            required property var modelData
            required property int index
            objectName: "factValue" + index
            Layout.row: index
            Layout.column: 1
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignBaseline
            text: modelData.value
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.text
            font.pixelSize: Fonts.body
            Accessible.ignored: true
        }
    }
}
