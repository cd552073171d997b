import QtQuick
import Corvane.Kit

// The dot before a status line, in its tone ("accent", "amber", "red"); none for no tone.
Rectangle {
    id: dot
    required property string tone

    visible: tone.length > 0
    width: 7
    height: 7
    radius: 3.5
    color: tone === "red" ? Colors.brandRed : tone === "amber" ? Colors.brandAmber : Colors.brandAccent
}
