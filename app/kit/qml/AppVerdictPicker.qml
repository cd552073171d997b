import QtQuick
import QtQuick.Controls
import Corvane.Kit

// The app-wide decision for one program: "Allow all", "Ask" (no app-wide rule) or "Deny all"
// ("Allow" and "Block" in simple mode). A choice replaces the program's app-wide rules at once.
// `model` is the root model's link, `identity` the program { signingIdentifier, teamIdentifier,
// path }.
Item {
    id: picker
    required property RootModelLink model
    required property var identity
    property bool simple: false

    implicitWidth: segments.implicitWidth
    implicitHeight: segments.implicitHeight
    width: implicitWidth
    height: implicitHeight

    AppVerdictPickerModel {
        id: state
        link: picker.model
        identity: picker.identity
        simple: picker.simple
    }
    FlatSegmented {
        id: segments
        anchors.fill: parent
        label: state.label
        options: state.options.map(option => ({ value: option.value, title: option.title, tone: option.tone }))
        selection: state.selection
        tinted: true
        onPicked: value => {
            state.choose(value)
            // The segment shows what the rules now say, not only what was clicked.
            segments.selection = Qt.binding(() => state.selection)
        }
    }
    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: state.tooltip
}
