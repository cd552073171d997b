import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A section of the rule editor's form: its caption, then its content, padded.
ColumnLayout {
    id: section
    required property string title
    default property alias content: body.data
    spacing: 10

    CapLabel {
        Layout.leftMargin: 18
        Layout.topMargin: 14
        text: section.title
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.bottomMargin: 14
        spacing: 0
    }
}
