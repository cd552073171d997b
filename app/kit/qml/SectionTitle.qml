import QtQuick
import Corvane.Kit

// A section's heading: the title, then an optional detail in the secondary grey, on one baseline.
Row {
    id: heading
    required property string title
    property string detail: ""
    spacing: 8

    Text {
        id: titleText
        objectName: "sectionTitleText"
        text: heading.title
        textFormat: Text.PlainText
        color: Colors.text
        font.pixelSize: Fonts.headline
        font.weight: Font.Medium
    }
    Text {
        objectName: "sectionDetailText"
        visible: heading.detail.length > 0
        anchors.baseline: titleText.baseline
        text: heading.detail
        textFormat: Text.PlainText
        color: Colors.secondaryText
        font.pixelSize: Fonts.body
    }
}
