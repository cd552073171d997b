import QtQuick
import Corvane.Kit

// The thin line between neighbouring glow controls of a group.
Rectangle {
    implicitWidth: 1
    implicitHeight: 16
    width: 1
    height: 16
    color: style.dividerColor

    GlowChromeStyle {
        id: style
    }
}
