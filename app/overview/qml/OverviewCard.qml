import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The frame every overview card shares: a column padded 16 across and 14 down in the hairline
// box, headed by the card's title and an optional detail, with room on the heading's right.
HairlineBox {
    id: card
    required property string title
    property string detail: ""
    default property alias body: column.data
    property alias trailing: trailingSlot.data
    padding: 0
    fill: true
    raised: false

    ColumnLayout {
        id: column
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            spacing: 8
            PlateHeading { title: card.title; detail: card.detail }
            Item { Layout.fillWidth: true }
            Row { id: trailingSlot; spacing: 8 }
        }
    }
}
