import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// The recent apps, the ones Corvane still asks about first, then the decided ones, each with its
// activity and a whole-app decision; an empty state while nothing has connected.
ColumnLayout {
    id: apps
    required property var model
    spacing: 18

    ColumnLayout {
        objectName: "recentAppsEmpty"
        visible: apps.model.decisionGroups.count === 0
        Layout.fillWidth: true
        spacing: 8
        PlateHeading { title: apps.model.texts.recentApps }
        HairlineBox {
            Layout.fillWidth: true
            Layout.preferredHeight: 180
            padding: 0
            fill: true
            raised: false
            Column {
                spacing: 6
                topPadding: 48
                ToneSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "square.grid.2x2"
                    size: 28
                    tone: Tone.Tertiary
                }
                ToneText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: apps.model.texts.nothingYet
                    font.pixelSize: Fonts.headline
                    font.bold: true
                    tone: Tone.Primary
                }
                ToneText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: apps.model.texts.appearSoon
                    tone: Tone.Secondary
                }
            }
        }
    }
    // Plain columns hold the repeated groups and rows: a layout must not see them come and go.
    Column {
        Layout.fillWidth: true
        spacing: 18
        Repeater {
            model: apps.model.decisionGroups
            delegate: Column {
                id: group
                required property var model
                required property int index
                objectName: "appGroup" + index
                width: parent ? parent.width : 0
                spacing: 8
                PlateHeading { title: group.model.title; detail: group.model.detail }
                HairlineBox {
                    width: parent.width
                    padding: 0
                    fill: true
                    raised: false
                    Column {
                        Repeater {
                            model: group.model.rows
                            delegate: Column {
                                id: row
                                required property var model
                                required property int index
                                objectName: "appRow_" + row.model.name
                                width: parent ? parent.width : 0
                                Hairline { visible: row.index > 0; width: parent.width }
                                RowLayout {
                                    width: parent.width
                                    spacing: 12
                                    AppIconView {
                                        objectName: "decisionIcon_" + row.model.name
                                        Layout.leftMargin: 14
                                        Layout.topMargin: 9
                                        Layout.bottomMargin: 9
                                        path: row.model.iconPath
                                        size: 28
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 1
                                        RowLayout {
                                            spacing: 6
                                            ToneText {
                                                text: row.model.name
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                tone: Tone.Primary
                                                font.pixelSize: Fonts.body
                                                font.weight: Font.Medium
                                            }
                                            TintTag {
                                                visible: row.model.unsigned
                                                title: apps.model.texts.unsigned
                                                inkTone: Tone.Amber
                                                tintTone: Tone.AmberTint
                                                ToolTip.visible: unsignedHover.hovered
                                                ToolTip.text: apps.model.texts.unsignedHelp
                                                HoverHandler { id: unsignedHover }
                                            }
                                        }
                                        ToneText {
                                            objectName: "appSubtitle"
                                            Layout.fillWidth: true
                                            text: row.model.subtitle
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            tone: Tone.Secondary
                                            font.pixelSize: Fonts.callout
                                        }
                                    }
                                    Sparkline {
                                        objectName: "appActivity"
                                        Layout.preferredWidth: 64
                                        Layout.preferredHeight: 18
                                        buckets: row.model.activity
                                        ToolTip.visible: sparkHover.hovered
                                        ToolTip.text: apps.model.texts.activityHelp
                                        HoverHandler { id: sparkHover }
                                    }
                                    ToneText {
                                        Layout.preferredWidth: 64
                                        horizontalAlignment: Text.AlignRight
                                        text: row.model.lastSeen
                                        textFormat: Text.PlainText
                                        tone: Tone.Tertiary
                                        font.pixelSize: Fonts.callout
                                    }
                                    VerdictSegments {
                                        objectName: "appDecision"
                                        Layout.rightMargin: 14
                                        label: apps.model.texts.decisionFor + row.model.name
                                        selection: row.model.verdict
                                        order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny]
                                        simpleWords: true
                                        onPicked: verdict => apps.model.setAppVerdict(row.model.id, verdict)
                                    }
                                }
                            }
                        }
                        SquareButton {
                            objectName: "showAllApps"
                            visible: group.model.showAll.length > 0
                            x: 14
                            kind: SquareButtonStyle.Link
                            text: group.model.showAll
                            onClicked: apps.model.showAllApps()
                        }
                    }
                }
            }
        }
    }
}
