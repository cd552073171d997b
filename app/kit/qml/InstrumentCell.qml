import QtQuick
import Corvane.Kit

// One figure of an instrument strip: a caption, the value in `tint`, an optional detail line and
// an optional verdict share bar (`share` a tally { allowed, denied, asked }, or null for none).
Item {
    id: cell
    required property string title
    required property string value
    // The tint: the kit tone a model hands, the only colour a view gives.
    property int tone: Tone.Clear
    readonly property color tint: Colors.toneColors[tone]
    property string detail: ""
    property var share: null

    implicitWidth: Math.max(caption.implicitWidth, figure.implicitWidth, detailText.implicitWidth) + 28
    implicitHeight: stack.implicitHeight + 26
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + value + (detail.length > 0 ? ", " + detail : "")

    Column {
        id: stack
        x: 14
        y: 13
        width: cell.width - 28
        spacing: 2
        CapLabel {
            id: caption
            width: parent.width
            text: cell.title
        }
        Text {
            id: figure
            objectName: "instrumentValue"
            width: parent.width
            topPadding: 1
            text: cell.value
            textFormat: Text.PlainText
            color: cell.tint
            font.pixelSize: Fonts.hero
            font.weight: Font.Medium
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Fonts.headline
        }
        Text {
            id: detailText
            objectName: "instrumentDetail"
            visible: cell.detail.length > 0
            width: parent.width
            text: cell.detail
            textFormat: Text.PlainText
            color: Colors.tertiaryText
            font.pixelSize: Fonts.footnote
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Fonts.micro
        }
        Item {
            visible: cell.share !== null
            width: parent.width
            height: 8
            VerdictShareBar {
                objectName: "instrumentShare"
                y: 4
                width: parent.width
                tally: cell.share !== null ? cell.share : ({ allowed: 0, denied: 0, asked: 0 })
                barHeight: 4
            }
        }
    }
}
