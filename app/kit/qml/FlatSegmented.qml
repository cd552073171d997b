import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The flat segmented picker: square segments on a sunken well with hairline dividers, the chosen
// one raised and underlined in its option's tone. `options` is a list of { value, title, tone };
// a click sets `selection` to the segment's value and signals `picked`. A segment is known by its
// position, so equal titles or values do not clash.
Rectangle {
    id: control
    required property string label
    required property var options
    required property var selection
    property bool large: false
    property bool tinted: false
    signal picked(var value)

    // The segments sit in a Row, not a layout (Qt 6.4's layouts can read a delegate a Repeater
    // has just freed while it rebuilds): each slot as wide as its title asks, the spare width
    // shared in proportion, every slot the picker's height.
    readonly property var slotItems: {
        const shown = []
        for (let i = 0; i < slots.count; ++i) {
            const slot = slots.itemAt(i)
            if (slot) shown.push(slot)
        }
        return shown
    }
    readonly property real preferredWidth: slotItems.reduce((sum, slot) => sum + slot.implicitWidth, 0)
    implicitWidth: preferredWidth
    implicitHeight: slotItems.reduce((tallest, slot) => Math.max(tallest, slot.implicitHeight), 0)
    color: Colors.brandWell
    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    Row {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: row
        anchors.fill: parent
        spacing: 0

        Repeater {
            id: slots
            model: control.options
            delegate: RowLayout {
                id: slot
                required property var modelData
                required property int index
                readonly property bool chosen: control.selection === modelData.value
                spacing: 0
                width: control.preferredWidth > 0 && control.width > control.preferredWidth ? implicitWidth * control.width / control.preferredWidth : implicitWidth
                height: control.height

                Rectangle {
                    objectName: "divider" + slot.index
                    visible: slot.index > 0
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    color: Colors.brandHairline
                }
                Rectangle {
                    id: segment
                    objectName: "segment" + slot.index
                    readonly property bool chosen: slot.chosen
                    readonly property string title: slot.modelData.title
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: Math.max(style.minimumWidth, title.implicitWidth + 2 * style.paddingHorizontal)
                    Layout.preferredWidth: Layout.minimumWidth
                    implicitHeight: title.implicitHeight + 2 * style.paddingVertical
                    color: style.fill
                    Accessible.role: Accessible.PageTab
                    Accessible.name: slot.modelData.title
                    Accessible.selected: slot.chosen

                    SegmentStyle {
                        id: style
                        chosen: slot.chosen
                        tinted: control.tinted
                        large: control.large
                        tint: Colors.toneColors[slot.modelData.tone]
                    }
                    Text {
                        id: title
                        objectName: "segmentTitle" + slot.index
                        anchors.centerIn: parent
                        text: slot.modelData.title
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        color: style.textColor
                        font.pixelSize: Math.round(style.fontSize)
                    }
                    Rectangle {
                        objectName: "underline" + slot.index
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        color: style.underline
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            control.selection = slot.modelData.value
                            control.picked(slot.modelData.value)
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Colors.brandHairline
    }
}
