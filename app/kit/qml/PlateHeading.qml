import QtQuick
import Corvane.Kit

// A card's heading: the title, then an optional quieter detail on the same baseline.
Row {
    id: heading
    required property string title
    property string detail: ""
    spacing: 8
    Accessible.role: Accessible.Heading
    Accessible.name: detail.length > 0 ? title + ", " + detail : title

    Text {
        id: titleText
        objectName: "plateHeadingTitle"
        text: heading.title
        textFormat: Text.PlainText
        color: Colors.text
        font.pixelSize: Fonts.callout
        font.weight: Font.Medium
    }
    Text {
        objectName: "plateHeadingDetail"
        visible: heading.detail.length > 0
        anchors.baseline: titleText.baseline
        text: heading.detail
        textFormat: Text.PlainText
        color: Colors.tertiaryText
        font.pixelSize: Fonts.body
    }
}
