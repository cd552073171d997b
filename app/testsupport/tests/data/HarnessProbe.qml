import QtQuick
import QtQuick.Controls

// A test-only view for the harness's own tests: a button that counts its clicks, a text field and
// a text showing the model's title.
Rectangle {
    id: probe
    required property QtObject model
    property int clicks: 0

    width: 320
    height: 160
    color: "white"

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Button {
            objectName: "countButton"
            text: "Count"
            onClicked: probe.clicks += 1
        }
        TextField {
            objectName: "nameField"
            width: 200
        }
        Text {
            objectName: "titleText"
            text: probe.model.title
            textFormat: Text.PlainText
        }
    }
}
