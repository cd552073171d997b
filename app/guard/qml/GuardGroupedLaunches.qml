import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Guard
import Corvane.Apps

// The launches by app: under pinned section headers (Blocked, Apps, Command line tools, Debian
// system), one row per application with its launches and the rule menu, opening to show the
// programs inside it. The rows are the model's, programs of open groups among them.
ListView {
    id: list
    required property var sectionModel

    objectName: "guardGroupedLaunches"
    model: list.sectionModel.groupedRows
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
    section.property: "section"
    section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
    section.delegate: ToneFill {
        id: header
        required property string section
        readonly property var info: list.sectionModel.sectionHeader(section)
        objectName: "guardSectionHeader-" + section
        width: list.width
        implicitHeight: headerRow.implicitHeight + 14
        tone: Tone.Surface
        Accessible.role: Accessible.Heading
        Accessible.name: info.title
        RowLayout {
            id: headerRow
            x: 20
            width: parent.width - 40
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            ToneText {
                text: header.info.title
                textFormat: Text.PlainText
                tone: header.info.titleTone
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            ToneText {
                text: header.info.count
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
            }
            Item { Layout.fillWidth: true }
        }
        Hairline {
            anchors.bottom: parent.bottom
            width: parent.width
        }
    }
    delegate: Loader {
        id: rowLoader
        required property var model
        width: list.width
        sourceComponent: rowLoader.model.kind === ProcessGuardSectionModel.GroupRow ? groupRow : programRow

        Component {
            id: groupRow
            ToneFill {
                objectName: "guardGroup-" + rowLoader.model.name
                width: rowLoader.width
                implicitHeight: groupLine.implicitHeight + 21
                tone: Tone.Background
                ToneFill {
                    visible: rowLoader.model.blockedBar
                    width: 3
                    height: parent.height
                    tone: Tone.Red
                }
                RowLayout {
                    id: groupLine
                    x: 20
                    y: 10
                    width: parent.width - 40
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        Accessible.role: Accessible.Button
                        Accessible.name: rowLoader.model.accessibleName
                        Accessible.description: rowLoader.model.accessibleValue
                        ToneSymbol {
                            name: "chevron.right"
                            size: 10
                            tone: Tone.Secondary
                            rotation: rowLoader.model.chevronTurned ? 90 : 0
                            Layout.preferredWidth: 12
                            Accessible.ignored: true
                        }
                        AppIconView {
                            path: rowLoader.model.iconPath
                            size: 26
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            RowLayout {
                                spacing: 8
                                ToneText {
                                    Layout.maximumWidth: groupLine.width * 0.4
                                    text: rowLoader.model.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                }
                                OutlineTag {
                                    title: rowLoader.model.categoryTag.title
                                    tone: rowLoader.model.categoryTag.tint
                                    quiet: rowLoader.model.categoryTag.quiet
                                }
                                OutlineTag {
                                    visible: rowLoader.model.downloaded
                                    title: rowLoader.model.downloadedTitle
                                    tone: Tone.Amber
                                }
                            }
                            ToneText {
                                Layout.fillWidth: true
                                text: rowLoader.model.summary
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.caption
                            }
                        }
                        TapHandler {
                            onTapped: list.sectionModel.toggleGroup(rowLoader.model.groupId)
                        }
                    }
                    GuardCountCell {
                        countText: rowLoader.model.countText
                        blockedText: rowLoader.model.blockedText
                        lastText: rowLoader.model.lastText
                    }
                    Item {
                        Layout.preferredWidth: 76
                        implicitHeight: groupMenu.implicitHeight
                        GuardRuleMenu {
                            id: groupMenu
                            objectName: "guardGroupMenu-" + rowLoader.model.name
                            anchors.right: parent.right
                            visible: rowLoader.model.hasMenu
                            model: list.sectionModel
                            menuPath: rowLoader.model.menuPath
                            items: rowLoader.model.menuItems
                        }
                    }
                }
                Hairline {
                    anchors.bottom: parent.bottom
                    width: parent.width
                }
            }
        }
        Component {
            id: programRow
            ToneFill {
                objectName: "guardProgram-" + rowLoader.model.name
                width: rowLoader.width
                implicitHeight: programLine.implicitHeight + 17
                tone: Tone.Well
                ToneFill {
                    visible: rowLoader.model.blockedBar
                    width: 3
                    height: parent.height
                    tone: Tone.Red
                }
                RowLayout {
                    id: programLine
                    x: 70
                    y: 8
                    width: parent.width - 90
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Accessible.role: Accessible.StaticText
                        Accessible.name: rowLoader.model.accessibleName
                        ToneText {
                            text: rowLoader.model.name
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                            font.weight: Font.Medium
                        }
                        ToneTextEdit {
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            text: rowLoader.model.path
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.NoWrap
                            clip: true
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                            font.family: Fonts.monospace
                        }
                        RowLayout {
                            spacing: 10
                            ToneText {
                                visible: text.length > 0
                                text: rowLoader.model.launchedBy
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                            }
                            ToneText {
                                text: rowLoader.model.firstText
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                            }
                            ToneText {
                                visible: text.length > 0
                                Layout.fillWidth: true
                                text: rowLoader.model.argumentsText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                                ToolTip.visible: argumentsHover.hovered && text.length > 0
                                ToolTip.text: rowLoader.model.argumentsHelp
                                HoverHandler { id: argumentsHover }
                            }
                        }
                        ToneText {
                            visible: text.length > 0
                            text: rowLoader.model.reason
                            textFormat: Text.PlainText
                            tone: Tone.Red
                            font.pixelSize: Fonts.callout
                        }
                    }
                    GuardCountCell {
                        countText: rowLoader.model.countText
                        blockedText: rowLoader.model.blockedText
                        lastText: rowLoader.model.lastText
                    }
                    Item {
                        Layout.preferredWidth: 76
                        Layout.alignment: Qt.AlignTop
                        implicitHeight: programMenu.implicitHeight
                        GuardRuleMenu {
                            id: programMenu
                            anchors.right: parent.right
                            visible: rowLoader.model.hasMenu
                            model: list.sectionModel
                            menuPath: rowLoader.model.menuPath
                            items: rowLoader.model.menuItems
                        }
                    }
                }
                Hairline {
                    anchors.bottom: parent.bottom
                    width: parent.width
                }
            }
        }
    }
}
