import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// One row of a settings group: the label with an optional help line on the left, the row's
// controls (its children) on the right at their own width. An empty `help` is no help line.
Item {
    id: row
    required property string label
    required property string help
    default property alias trailing: controls.data

    Layout.fillWidth: true
    implicitWidth: left.implicitWidth + 16 + controls.implicitWidth + 24
    implicitHeight: Math.max(40, Math.max(left.implicitHeight, controls.implicitHeight) + 20)
    Accessible.role: Accessible.Grouping
    Accessible.name: label

    Column {
        id: left
        x: 12
        width: Math.max(0, row.width - 24 - 16 - controls.implicitWidth)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            objectName: "settingsRowLabel"
            width: parent.width
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Colors.text
            font.pixelSize: Fonts.callout
        }
        Text {
            objectName: "settingsRowHelp"
            visible: row.help.length > 0
            width: Math.min(parent.width, 420)
            text: row.help
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.secondaryText
            font.pixelSize: Fonts.body
        }
    }
    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
