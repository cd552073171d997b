import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Rules

// The default verdict as verdict segments captioned "Everything else": Deny and disabled while
// the network is restricted.
Item {
    id: control
    required property DefaultVerdictModel model
    property bool simpleWords: false

    implicitWidth: segments.implicitWidth
    implicitHeight: segments.implicitHeight
    ToolTip.visible: hover.hovered
    ToolTip.text: model.help
    ToolTip.delay: 600

    HoverHandler {
        id: hover
    }
    VerdictSegments {
        id: segments
        objectName: "defaultVerdictSegments"
        enabled: !control.model.restricted
        opacity: enabled ? 1 : 0.55
        label: control.model.label
        selection: control.model.selection
        order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny]
        simpleWords: control.simpleWords
        onPicked: verdict => control.model.choose(verdict)
    }
}
