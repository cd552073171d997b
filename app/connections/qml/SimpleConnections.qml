import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections

// The Connections section in simple mode: the filter bar, then one expandable row per program.
ToneFill {
    id: root
    required property var model
    implicitWidth: 1000
    implicitHeight: 700
    tone: Tone.Background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        BrandToolbar {
            Layout.margins: 10
            GlowButton {
                objectName: "exportButton"
                visible: root.model.glow
                enabled: root.model.exportEnabled
                opacity: enabled ? 1 : 0.4
                tone: Tone.Accent
                isOn: false
                metrics: GlowChromeStyle.Toolbar
                symbol: "square.and.arrow.up"
                Accessible.name: ConnectionsTexts.t.exportTitle
                onClicked: root.model.exportShown()
            }
            GlowDivider { visible: root.model.glow }
            ToolbarSearchField {
                objectName: "searchField"
                text: root.model.search
                prompt: ConnectionsTexts.t.simpleSearchPrompt
                fieldWidth: 230
                onEdited: value => root.model.search = value
            }
        }
        Hairline { Layout.fillWidth: true }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                width: scroll.availableWidth - 44
                x: 22
                y: 22
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    FlatSegmented {
                        objectName: "appFilter"
                        label: ConnectionsTexts.t.show
                        options: root.model.filterOptions.map(o => ({ value: o.value, title: o.title, tone: Tone.Accent }))
                        selection: root.model.filter
                        onPicked: value => root.model.filter = value
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                    ToneText { text: root.model.caption; font.pixelSize: Fonts.body; tone: Tone.Tertiary }
                }

                Column {
                    objectName: "emptyState"
                    visible: root.model.showsEmptyState
                    Layout.fillWidth: true
                    Layout.minimumHeight: 260
                    topPadding: 80
                    spacing: 6
                    ToneSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: root.model.emptySymbol
                        size: 32
                        tone: Tone.Tertiary
                    }
                    ToneText { objectName: "emptyTitle"; anchors.horizontalCenter: parent.horizontalCenter; text: root.model.emptyTitle; textFormat: Text.PlainText; font.pixelSize: Fonts.headline; font.bold: true; tone: Tone.Primary }
                    ToneText { objectName: "emptyDescription"; anchors.horizontalCenter: parent.horizontalCenter; text: root.model.emptyDescription; tone: Tone.Secondary }
                }

                HairlineBox {
                    visible: !root.model.showsEmptyState
                    Layout.fillWidth: true
                    padding: 0
                    fill: false
                    raised: false
                    implicitHeight: apps.implicitHeight
                    Column {
                        // Placed at once: the window may take its size from this before the first frame.
                        Component.onCompleted: forceLayout()
                        id: apps
                        width: parent.width
                        spacing: 0
                        Repeater {
                            objectName: "appRows"
                            model: root.model
                            ColumnLayout {
                                id: entry
                                required property int index
                                required property var model
                                width: apps.width > 0 ? apps.width : implicitWidth
                                spacing: 0
                                Hairline { visible: entry.index > 0; Layout.fillWidth: true }
                                ExpandableAppRow {
                                    Layout.fillWidth: true
                                    list: root.model
                                    appId: entry.model.appId
                                    name: entry.model.name
                                    path: entry.model.path
                                    subtitle: entry.model.subtitle
                                    blockedText: entry.model.blockedText
                                    age: entry.model.age
                                    expanded: entry.model.expanded
                                    accessibleName: entry.model.accessibleName
                                    servers: entry.model.servers
                                    moreServers: entry.model.moreServers
                                    wholeAppVerdict: entry.model.wholeAppVerdict
                                    wholeAppLabel: entry.model.wholeAppLabel
                                    spark: entry.model.spark
                                }
                            }
                        }
                    }
                }
                Item { implicitHeight: 22 }
            }
        }
    }

    Dialog {
        anchors.centerIn: parent
        visible: root.model.hasNotice
        modal: true
        title: root.model.noticeTitle
        standardButtons: Dialog.Ok
        Label { text: root.model.noticeMessage; textFormat: Text.PlainText }
        onClosed: root.model.dismissNotice()
    }
}
