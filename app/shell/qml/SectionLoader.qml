import QtQuick
import QtQuick.Layouts

// One section of the main window: made the first time it is shown, then kept, hidden, while
// another section is shown, so it comes back as the user left it.
Loader {
    id: section
    required property bool shown
    // Set once the section has been made; it stays made from then on.
    property bool made: false

    Layout.fillWidth: true
    Layout.fillHeight: true
    visible: shown
    active: shown || made
    onLoaded: made = true
}
