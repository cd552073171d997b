import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings

// The settings' pane rail: every pane in order, the selected one tinted with an accent edge, a
// square badge where a pane needs attention.
ToneFill {
    id: root
    required property SettingsViewModel model

    objectName: "settingsRail"
    implicitWidth: 176
    tone: Tone.Surface
    Accessible.role: Accessible.List
    Accessible.name: model.railLabel

    Column {
        y: 10
        width: parent.width
        spacing: 0
        Repeater {
            model: root.model.rail
            delegate: Rectangle {
                id: railRow
                required property var modelData
                required property int index
                readonly property bool selected: index === root.model.railIndex
                objectName: "railRow_" + modelData.raw
                width: parent.width
                height: rowContent.implicitHeight + 12
                color: railLook.fill
                InteractionColors { id: railLook; look: InteractionColors.RailItem; selected: railRow.selected }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Accessible.selected: selected

                ToneFill {
                    visible: railRow.selected
                    width: 2
                    height: parent.height
                    tone: Tone.Accent
                }
                RowLayout {
                    id: rowContent
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 9
                    Item {
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 14
                        SymbolImage {
                            anchors.centerIn: parent
                            name: railRow.modelData.symbol
                            size: 13
                            color: railLook.ink
                        }
                    }
                    Text {
                        objectName: "railTitle"
                        Layout.fillWidth: true
                        text: railRow.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: railLook.ink
                        font.pixelSize: Fonts.callout
                        font.weight: railRow.selected ? Font.Medium : Font.Normal
                    }
                    ToneFill {
                        objectName: "railBadge"
                        visible: railRow.modelData.badge >= 0
                        Layout.preferredWidth: 6
                        Layout.preferredHeight: 6
                        tone: railRow.modelData.badgeFill
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.select(railRow.modelData.raw)
                }
            }
        }
    }
    ToneFill {
        anchors.right: parent.right
        width: 1
        height: parent.height
        tone: Tone.Hairline
    }
}
