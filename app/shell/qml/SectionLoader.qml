import QtQuick
import QtQuick.Layouts

// One section of the main window: its view made the first time it is shown, then kept, hidden,
// while another section is shown, so it comes back as the user left it. The view is named by its
// file, so the engine loads its types (and theirs) only then: a window that only ever shows the
// overview holds none of the other sections' items or types.
Loader {
    id: section
    required property bool shown
    // The section view's QML file and its initial properties.
    required property url view
    property var initial: ({})

    Layout.fillWidth: true
    Layout.fillHeight: true
    visible: shown
    onShownChanged: make()
    onVisibleChanged: make()
    Component.onCompleted: make()

    // Made once it is on screen (the window and this loader visible), so the view comes up visible
    // with its initial properties and never sees itself hidden before it has its model.
    function make() {
        if (shown && visible && status === Loader.Null) setSource(view, initial)
    }
}
