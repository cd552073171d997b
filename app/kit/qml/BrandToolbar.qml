import QtQuick
import QtQuick.Layouts

// A section's row of toolbar controls as one toolbar item: side by side, centred vertically, no
// spacing (the caller puts GlowDivider and GlowGroupGap where it wants them), always at the row's
// own size.
RowLayout {
    spacing: 0
    width: implicitWidth
    height: implicitHeight
}
