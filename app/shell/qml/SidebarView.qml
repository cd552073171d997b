import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Shell

// The main window's sidebar: the listed sections in their groups with their live indicators, the
// mode switch and the protection status.
ToneFill {
    id: root
    required property var model

    objectName: "sidebar"
    tone: Tone.Surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: list
            objectName: "sidebarList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            model: root.model
            section.property: "group"
            section.delegate: Item {
                required property string section
                width: list.width
                height: header.text.length > 0 ? 28 : 10
                ToneText {
                    id: header
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    text: root.model.groupHeader(parent.section)
                    font.pixelSize: Fonts.caption
                    font.weight: Font.DemiBold
                    tone: Tone.Secondary
                }
            }
            delegate: Rectangle {
                id: row
                required property string section
                required property string title
                required property string symbol
                required property int iconTone
                required property int accessoryKind
                required property string accessoryText
                required property var accessorySymbols
                required property int accessoryTone
                required property string accessoryLabel
                required property bool selected

                objectName: "sidebarRow_" + section
                width: list.width - 16
                x: 8
                height: 28
                radius: 5
                color: rowLook.fill
                InteractionColors { id: rowLook; look: InteractionColors.RailItem; selected: row.selected }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 8
                    ToneSymbol {
                        objectName: "sidebarRowSymbol_" + row.section
                        name: row.symbol
                        size: 16
                        tone: row.iconTone
                    }
                    ToneText {
                        objectName: "sidebarRowTitle_" + row.section
                        Layout.fillWidth: true
                        text: row.title
                        font.pixelSize: Fonts.callout
                        tone: Tone.Primary
                        elide: Text.ElideRight
                    }
                    ToneFill {
                        objectName: "sidebarPill_" + row.section
                        visible: row.accessoryKind === SidebarModel.PillAccessory
                        Layout.preferredHeight: pillText.implicitHeight + 2
                        Layout.preferredWidth: pillText.implicitWidth + 12
                        radius: height / 2
                        tone: row.accessoryTone
                        Accessible.name: row.accessoryLabel
                        ToneText {
                            id: pillText
                            anchors.centerIn: parent
                            text: row.accessoryText
                            font.pixelSize: Fonts.caption
                            font.weight: Font.Medium
                            tone: Tone.White
                        }
                    }
                    Row {
                        objectName: "sidebarIndicator_" + row.section
                        visible: row.accessoryKind === SidebarModel.SymbolsAccessory
                        spacing: 3
                        Accessible.name: row.accessoryLabel
                        Repeater {
                            model: row.accessorySymbols
                            delegate: ToneFill {
                                width: 8
                                height: 8
                                radius: 2
                                tone: row.accessoryTone
                            }
                        }
                    }
                    ToneFill {
                        objectName: "sidebarSquare_" + row.section
                        visible: row.accessoryKind === SidebarModel.SquareAccessory
                        Layout.preferredWidth: 7
                        Layout.preferredHeight: 7
                        tone: row.accessoryTone
                        Accessible.name: row.accessoryLabel
                    }
                }
                TapHandler { onTapped: root.model.select(row.section) }
            }
        }

        ModeSwitch {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            model: root.model.modeSwitch
        }
        SidebarStatus {
            Layout.fillWidth: true
            model: root.model
        }
    }
}
