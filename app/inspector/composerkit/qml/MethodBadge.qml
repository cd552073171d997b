import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit

// A method or request-kind badge: one line of fixed-width text in its method's colour (white on a
// selected row), in a frame of exactly `badgeWidth`, aligned to the leading edge.
ToneText {
    id: badgeText
    required property string badge
    property bool selected: false
    property real badgeWidth: 60

    width: badgeWidth
    text: badge
    maximumLineCount: 1
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    font: Fonts.fixedBadge
    tone: look.tone

    MethodBadgeLook {
        id: look
        badge: badgeText.badge
        selected: badgeText.selected
    }
}
