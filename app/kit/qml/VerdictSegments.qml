import QtQuick
import Corvane.Kit

// A tinted segmented picker of verdicts, in `order` (VerdictStyle.Allow, .Deny, .Ask, or fewer),
// at its own size. Simple words say "Block" for deny.
Item {
    id: picker
    required property string label
    required property var selection
    required property var order
    property bool simpleWords: false
    property bool large: false
    signal picked(int verdict)

    implicitWidth: segments.implicitWidth
    implicitHeight: segments.implicitHeight
    width: implicitWidth
    height: implicitHeight

    FlatSegmented {
        id: segments
        anchors.fill: parent
        label: picker.label
        options: VerdictCharts.segmentOptions(picker.order, picker.simpleWords)
            .map(option => ({ value: option.value, title: option.title, tone: option.tone }))
        selection: picker.selection
        large: picker.large
        tinted: true
        onPicked: value => {
            picker.selection = value
            picker.picked(value)
        }
    }
}
