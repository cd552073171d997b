import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A notice in a kit Tone (AmberMark a warning, Red a refusal, Secondary a neutral note, Accent
// information): the symbol, the text wrapping as it needs, a gap of at least 8 points, then the
// trailing controls (its children), on the tone's fill with a 3-point stripe on the leading edge.
Item {
    id: banner
    required property int tone
    required property string symbol
    required property string text
    default property alias trailing: trailingRow.data

    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 18
    Accessible.role: Accessible.Grouping

    PlateStyle {
        id: style
        tone: banner.tone
    }
    Rectangle {
        objectName: "edgeBannerFill"
        anchors.fill: parent
        color: style.toneFill
    }
    Rectangle {
        objectName: "edgeBannerStripe"
        width: 3
        height: parent.height
        color: style.toneMark
    }
    RowLayout {
        id: row
        x: 14
        width: banner.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolImage {
            name: banner.symbol
            color: style.toneMark
            size: 15
            Accessible.ignored: true
        }
        // The text takes the room the trailing controls leave, so the gap before them is flexible.
        Text {
            objectName: "edgeBannerText"
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.text
            font.pixelSize: Fonts.body
        }
        RowLayout {
            id: trailingRow
            objectName: "edgeBannerTrailing"
            // The least gap after the text, on top of the row's spacing. Only as wide as its
            // controls: a layout inside a layout fills by default, halving the text's room.
            Layout.fillWidth: false
            Layout.leftMargin: 8
            spacing: 8
        }
    }
}
