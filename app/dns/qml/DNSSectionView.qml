import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Dns

// The DNS section: the helper's banner while it is not installed, the "Queries / min" figure with
// the counters that filter the log, and three panes switched by tabs: the query log, the resolvers
// in effect with the choice to apply, and the Corvane block of /etc/hosts. Every control is one
// call on the model; the texts, tones and states come from it.
ToneFill {
    id: root
    required property var model

    objectName: "dnsSection"
    tone: Tone.Background
    onVisibleChanged: if (visible) root.model.appear()
    Component.onCompleted: if (visible) root.model.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                SectionTitle {
                    objectName: "dnsTitle"
                    title: root.model.title
                    Layout.alignment: Qt.AlignBaseline
                }
                Item { Layout.fillWidth: true }
                SectionTabs {
                    objectName: "dnsPanes"
                    items: root.model.panes.map(entry => entry.pane)
                    selection: root.model.pane
                    title: pane => root.model.panes.find(entry => entry.pane === pane).title
                    onPicked: pane => root.model.selectPane(pane)
                }
            }
            EdgeBanner {
                objectName: "dnsHelperBanner"
                Layout.fillWidth: true
                visible: root.model.helperBannerVisible
                tone: Tone.AmberMark
                symbol: "info.circle"
                text: root.model.helperBannerText
                SquareButton {
                    objectName: "dnsInstallHelper"
                    visible: root.model.installHelperVisible
                    enabled: root.model.installHelperEnabled
                    text: root.model.installHelperLabel
                    kind: SquareButtonStyle.Primary
                    onClicked: root.model.installHelper()
                }
            }
            CounterStrip {
                objectName: "dnsCounters"
                Layout.fillWidth: true
                Repeater {
                    model: root.model.counters
                    delegate: CounterCell {
                        id: counter
                        required property var model
                        objectName: "dnsCounter-" + counter.model.id
                        cellId: counter.model.id
                        value: counter.model.value
                        title: counter.model.title
                        detail: counter.model.detail
                        tone: counter.model.tint
                        selected: counter.model.selected
                        actionable: counter.model.actionable
                        onActivated: root.model.selectCounter(counter.model.id)
                    }
                }
            }
        }
        Hairline {
            Layout.fillWidth: true
        }

        // The query log.
        ColumnLayout {
            objectName: "dnsLogPane"
            visible: root.model.pane === DNSSectionModel.LogPane
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 20
                Layout.topMargin: 12
                Layout.bottomMargin: 8
                spacing: 8
                ToolbarSearchField {
                    objectName: "dnsSearch"
                    text: root.model.filterText
                    prompt: root.model.searchPlaceholder
                    fieldWidth: 280
                    onEdited: text => root.model.setFilterText(text)
                }
                Item { Layout.fillWidth: true }
                SquareButton {
                    objectName: "dnsPause"
                    text: root.model.pauseLabel
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.togglePause()
                }
                SquareButton {
                    objectName: "dnsClear"
                    text: root.model.clearLabel
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.clearLog()
                }
            }
            ToneText {
                objectName: "dnsLogEmpty"
                visible: root.model.logEmpty
                Layout.fillWidth: true
                Layout.margins: 20
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.model.logEmptyText
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            ListView {
                objectName: "dnsLog"
                visible: !root.model.logEmpty
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.model.logRows
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: entry
                    required property string key
                    required property string time
                    required property string name
                    required property string type
                    required property string program
                    required property string result
                    required property int resultTone
                    required property string answers
                    required property string resolver
                    objectName: "dnsRow-" + key
                    width: ListView.view.width
                    implicitHeight: line.implicitHeight + 12
                    RowLayout {
                        id: line
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        ToneText {
                            Layout.preferredWidth: 64
                            text: entry.time
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.caption
                            font.family: Fonts.monospace
                        }
                        ToneText {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 160
                            text: entry.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            tone: Tone.Primary
                            font.pixelSize: Fonts.subheadline
                            font.family: Fonts.monospace
                        }
                        ToneText {
                            visible: root.model.geekMode
                            Layout.preferredWidth: 48
                            text: entry.type
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        ToneText {
                            Layout.preferredWidth: 140
                            text: entry.program
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        ToneText {
                            visible: root.model.geekMode
                            Layout.preferredWidth: 150
                            text: entry.answers
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                            font.family: Fonts.monospace
                        }
                        ToneText {
                            objectName: "dnsRowResult"
                            Layout.preferredWidth: 110
                            text: entry.result
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: entry.resultTone
                            font.pixelSize: Fonts.caption
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }

        // The resolvers in effect and the choice to apply.
        ScrollView {
            objectName: "dnsResolversPane"
            visible: root.model.pane === DNSSectionModel.ResolversPane
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                spacing: 10
                Item { Layout.preferredHeight: 8 }
                ToneText {
                    Layout.leftMargin: 20
                    text: root.model.inEffectTitle
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                RowsPlate {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    RowChrome {
                        visible: root.model.resolverRows.count === 0
                        ToneText {
                            text: root.model.inEffectEmptyText
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                    }
                    Repeater {
                        model: root.model.resolverRows
                        delegate: RowChrome {
                            id: resolverRow
                            required property var model
                            objectName: "dnsResolver-" + resolverRow.model.key
                            RowLayout {
                                spacing: 12
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    ToneText {
                                        text: resolverRow.model.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.body
                                        font.weight: Font.Medium
                                    }
                                    ToneText {
                                        text: resolverRow.model.detail
                                        textFormat: Text.PlainText
                                        tone: Tone.Tertiary
                                        font.pixelSize: Fonts.caption
                                    }
                                }
                                ToneText {
                                    Layout.maximumWidth: 320
                                    text: resolverRow.model.servers
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.subheadline
                                    font.family: Fonts.monospace
                                }
                            }
                        }
                    }
                    RowChrome {
                        RowLayout {
                            ToneText {
                                Layout.fillWidth: true
                                text: root.model.globalTitle
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                            }
                            ToneText {
                                objectName: "dnsGlobalServers"
                                text: root.model.globalServers
                                textFormat: Text.PlainText
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.subheadline
                                font.family: Fonts.monospace
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 8
                    spacing: 10
                    ToneText {
                        text: root.model.choiceTitle
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                    }
                    SquareMenu {
                        id: preset
                        objectName: "dnsPreset"
                        title: root.model.presetTitle
                        tone: Tone.Primary
                        Accessible.name: root.model.choiceTitle
                        Instantiator {
                            model: root.model.presetTitles
                            delegate: MenuItem {
                                required property string modelData
                                required property int index
                                objectName: "dnsPresetOption" + index
                                text: modelData
                                checkable: true
                                checked: index === root.model.presetIndex
                                onTriggered: root.model.choosePreset(index)
                            }
                            onObjectAdded: (index, object) => preset.popup.insertItem(index, object)
                            onObjectRemoved: (index, object) => preset.popup.removeItem(object)
                        }
                    }
                    WellField {
                        objectName: "dnsCustomServers"
                        visible: root.model.customVisible
                        Layout.fillWidth: true
                        label: root.model.customPlaceholder
                        text: root.model.customServers
                        prompt: root.model.customPlaceholder
                        mono: true
                        onEdited: text => root.model.setCustomServers(text)
                    }
                    Item {
                        visible: !root.model.customVisible
                        Layout.fillWidth: true
                    }
                    SquareButton {
                        objectName: "dnsRestore"
                        enabled: root.model.helperActionsEnabled
                        text: root.model.restoreLabel
                        kind: SquareButtonStyle.Normal
                        onClicked: root.model.restoreOriginal()
                    }
                    SquareButton {
                        objectName: "dnsApply"
                        enabled: root.model.helperActionsEnabled
                        text: root.model.applyLabel
                        kind: SquareButtonStyle.Primary
                        onClicked: root.model.applyResolver()
                    }
                }
                EdgeBanner {
                    objectName: "dnsResolverNotice"
                    visible: root.model.resolverNoticeVisible
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    tone: root.model.resolverNoticeTone
                    symbol: "info.circle"
                    text: root.model.resolverNotice
                }
            }
        }

        // The Corvane block of /etc/hosts.
        ScrollView {
            objectName: "dnsHostsPane"
            visible: root.model.pane === DNSSectionModel.HostsPane
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                spacing: 10
                Item { Layout.preferredHeight: 8 }
                ToneText {
                    Layout.leftMargin: 20
                    text: root.model.hostsTitle
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                RowsPlate {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    RowChrome {
                        visible: root.model.hostsRows.count === 0
                        ToneText {
                            objectName: "dnsHostsEmpty"
                            text: root.model.hostsEmptyText
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                    }
                    Repeater {
                        model: root.model.hostsRows
                        delegate: RowChrome {
                            id: hostsRow
                            required property var model
                            objectName: "dnsHostsRow-" + hostsRow.model.key
                            RowLayout {
                                spacing: 12
                                OnOffSwitch {
                                    objectName: "dnsHostsSwitch-" + hostsRow.model.key
                                    checked: hostsRow.model.enabled
                                    label: hostsRow.model.names
                                    onToggled: on => root.model.setHostsEntryEnabled(hostsRow.model.index, on)
                                }
                                ToneText {
                                    Layout.preferredWidth: 160
                                    text: hostsRow.model.address
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.subheadline
                                    font.family: Fonts.monospace
                                }
                                ToneText {
                                    Layout.fillWidth: true
                                    text: hostsRow.model.names
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.subheadline
                                    font.family: Fonts.monospace
                                }
                                SquareButton {
                                    text: root.model.removeLabel
                                    kind: SquareButtonStyle.Link
                                    onClicked: root.model.removeHostsEntry(hostsRow.model.index)
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 10
                    WellField {
                        id: address
                        objectName: "dnsHostsAddress"
                        Layout.preferredWidth: 240
                        label: root.model.addressPlaceholder
                        text: ""
                        prompt: root.model.addressPlaceholder
                        mono: true
                    }
                    WellField {
                        id: names
                        objectName: "dnsHostsNames"
                        Layout.fillWidth: true
                        label: root.model.namesPlaceholder
                        text: ""
                        prompt: root.model.namesPlaceholder
                        mono: true
                    }
                    SquareButton {
                        objectName: "dnsHostsAdd"
                        text: root.model.addLabel
                        kind: SquareButtonStyle.Normal
                        onClicked: root.model.addHostsEntry(address.text, names.text)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 10
                    ToneText {
                        objectName: "dnsHostsPending"
                        Layout.fillWidth: true
                        text: root.model.pendingText
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                    SquareButton {
                        objectName: "dnsHostsDiscard"
                        enabled: root.model.hostsPending
                        text: root.model.discardLabel
                        kind: SquareButtonStyle.Normal
                        onClicked: root.model.discardHosts()
                    }
                    SquareButton {
                        objectName: "dnsHostsApply"
                        enabled: root.model.hostsPending && root.model.helperActionsEnabled
                        text: root.model.applyLabel
                        kind: SquareButtonStyle.Primary
                        onClicked: root.model.applyHosts()
                    }
                }
                EdgeBanner {
                    objectName: "dnsHostsNotice"
                    visible: root.model.hostsNoticeVisible
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    tone: root.model.hostsNoticeTone
                    symbol: "info.circle"
                    text: root.model.hostsNotice
                }
            }
        }
    }
}
