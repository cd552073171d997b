import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules
import Corvane.Throttle

// The Modules pane: the modules in catalogue order on the left, the selected one's detail on the
// right, with its removal asked first and the DNS helper's consent asked before it is turned on.
// `dataBudgetPanel` is the traffic area's panel of the data-budget module, given by the shell.
ToneFill {
    id: root
    required property ModulesCatalogModel model
    property Component dataBudgetPanel: null
    // `blocklistPanel` is the blocklist area's page of the tracker-blocker module, given by the shell.
    property Component blocklistPanel: null
    // The Inspector's own status panel (without its header), given by the shell.
    property Component inspectorPanel: null
    // The terminal monitor module's panel (the settings' own), shown once the module is installed.
    property Component terminalPanel: null
    // Off where the catalogue sits under a heading of its own (the settings' Modules pane).
    property bool showsTitle: true

    objectName: "modulesCatalog"
    tone: Tone.Background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.showsTitle ? 24 : 12
        spacing: 16

        PaneTitle {
            visible: root.showsTitle
            title: root.model.paneTitle
            subtitle: root.model.paneSubtitle
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            HairlineBox {
                Layout.preferredWidth: Math.max(280, Math.min(360, root.width * 0.38))
                Layout.fillHeight: true
                padding: 0
                fill: true
                raised: false
                ListView {
                    id: list
                    objectName: "moduleList"
                    anchors.fill: parent
                    clip: true
                    model: root.model.rows
                    currentIndex: root.model.selectedIndex
                    onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
                    Component.onCompleted: positionViewAtIndex(currentIndex, ListView.Contain)
                    delegate: Item {
                        id: row
                        required property string moduleId
                        required property string name
                        required property string symbol
                        required property string status
                        required property int tone
                        required property bool dotShown
                        required property int controlKind
                        required property string buttonTitle
                        required property bool on
                        required property bool selected
                        required property int fill
                        required property int symbolTone
                        objectName: "moduleRow-" + moduleId
                        width: list.width
                        height: 52
                        Accessible.role: Accessible.ListItem
                        Accessible.name: name + ", " + status
                        Accessible.selected: selected

                        ToneFill {
                            anchors.fill: parent
                            tone: row.fill
                        }

                        ToneFill {
                            visible: row.selected
                            width: 3
                            height: parent.height
                            tone: Tone.Accent
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.model.select(row.moduleId)
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 12
                            spacing: 10
                            ToneSymbol {
                                name: row.symbol
                                size: 20
                                tone: row.symbolTone
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                ToneText {
                                    Layout.fillWidth: true
                                    text: row.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.callout
                                    font.weight: Font.Medium
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 5
                                    StatusDot { visible: row.dotShown; tone: row.tone; size: 7 }
                                    ToneText {
                                        objectName: "moduleStatus"
                                        Layout.fillWidth: true
                                        text: row.status
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.caption
                                    }
                                }
                            }
                            SquareButton {
                                objectName: "moduleInstall-" + row.moduleId
                                visible: row.controlKind === ModuleRowsModel.InstallControl
                                kind: SquareButtonStyle.Normal
                                text: row.buttonTitle
                                Accessible.name: row.buttonTitle + " " + row.name
                                onClicked: root.model.turnOn(row.moduleId)
                            }
                            OnOffSwitch {
                                objectName: "moduleSwitch-" + row.moduleId
                                visible: row.controlKind === ModuleRowsModel.SwitchControl
                                checked: row.on
                                label: row.name
                                onToggled: (wished) => wished ? root.model.turnOn(row.moduleId)
                                                              : root.model.turnOff(row.moduleId)
                            }
                            ToneText {
                                visible: row.controlKind === ModuleRowsModel.SoonControl
                                text: root.model.soonTitle
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.callout
                            }
                        }
                        ToneFill {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            tone: Tone.Hairline
                        }
                    }
                }
            }

            // The selected module.
            HairlineBox {
                objectName: "moduleDetail"
                Layout.fillWidth: true
                Layout.fillHeight: true
                padding: 20
                fill: true
                raised: false
                Flickable {
                    id: detailFlick
                    clip: true
                    contentHeight: detailColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                ColumnLayout {
                    id: detailColumn
                    width: detailFlick.width
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ToneFill {
                            width: 40
                            height: 40
                            border.width: 1
                            outline: Tone.Hairline
                            ToneSymbol {
                                anchors.centerIn: parent
                                name: root.model.detailSymbol
                                size: 22
                                tone: root.model.detailSymbolTone
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            ToneText {
                                objectName: "moduleDetailName"
                                text: root.model.detailName
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.headline
                                font.weight: Font.DemiBold
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 5
                                StatusDot { visible: root.model.detailDotShown; tone: root.model.detailTone; size: 7 }
                                ToneText {
                                    objectName: "moduleDetailStatus"
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                    text: root.model.detailStatus
                                    textFormat: Text.PlainText
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.caption
                                }
                            }
                        }
                        SquareButton {
                            objectName: "detailInstall"
                            visible: root.model.detailControl === ModuleRowsModel.InstallControl
                            kind: SquareButtonStyle.Primary
                            text: root.model.detailButtonTitle
                            onClicked: root.model.turnOn(root.model.selectedId)
                        }
                        OnOffSwitch {
                            objectName: "detailSwitch"
                            visible: root.model.detailControl === ModuleRowsModel.SwitchControl
                            large: true
                            checked: root.model.detailOn
                            label: root.model.detailName
                            onToggled: (wished) => wished ? root.model.turnOn(root.model.selectedId)
                                                          : root.model.turnOff(root.model.selectedId)
                        }
                    }
                    ToneText {
                        objectName: "moduleDetailSummary"
                        Layout.fillWidth: true
                        text: root.model.detailSummary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                    }
                    ToneText {
                        objectName: "moduleError"
                        visible: root.model.lastError.length > 0
                        Layout.fillWidth: true
                        text: root.model.lastError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Red
                        font.pixelSize: Fonts.caption
                    }
                    // Title and value columns placed by a Column, not a layout (Qt 6.4's layouts
                    // can read a delegate a Repeater has just freed while it rebuilds): the title
                    // column as wide as the widest title, the values in the rest.
                    Item {
                        id: detailFacts
                        readonly property real columnSpacing: 16
                        readonly property real titleWidth: {
                            let widest = 0
                            for (let i = 0; i < detailFactRows.count; ++i) {
                                const row = detailFactRows.itemAt(i)
                                if (row) widest = Math.max(widest, row.titleWidth)
                            }
                            return widest
                        }
                        readonly property real valueWidth: {
                            let widest = 0
                            for (let i = 0; i < detailFactRows.count; ++i) {
                                const row = detailFactRows.itemAt(i)
                                if (row) widest = Math.max(widest, row.valueWidth)
                            }
                            return widest
                        }
                        Layout.fillWidth: true
                        implicitWidth: detailFactRows.count > 0 ? titleWidth + columnSpacing + valueWidth : 0
                        implicitHeight: detailFactColumn.implicitHeight
                        Column {
                            // Placed at once: the window may take its size from this before the first frame.
                            Component.onCompleted: forceLayout()
                            id: detailFactColumn
                            width: parent.width
                            spacing: 6
                            Repeater {
                                id: detailFactRows
                                model: root.model.detailFacts
                                delegate: Item {
                                    id: factRow
                                    required property var modelData
                                    required property int index
                                    readonly property real titleWidth: factTitle.implicitWidth
                                    readonly property real valueWidth: factValue.implicitWidth
                                    implicitWidth: detailFacts.titleWidth + detailFacts.columnSpacing + factValue.implicitWidth
                                    width: detailFactColumn.width > 0 ? detailFactColumn.width : implicitWidth
                                    height: Math.max(factTitle.height, factValue.height)
                                    ToneText {
                                        id: factTitle
                                        text: factRow.modelData.title
                                        textFormat: Text.PlainText
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.caption
                                    }
                                    ToneText {
                                        id: factValue
                                        x: Math.ceil(detailFacts.titleWidth) + detailFacts.columnSpacing
                                        // Long values wrap, so the facts never make the detail wider than its pane.
                                        width: Math.max(0, factRow.width - x)
                                        wrapMode: Text.Wrap
                                        text: factRow.modelData.value
                                        textFormat: Text.PlainText
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.caption
                                    }
                                }
                            }
                        }
                    }
                    // The module's own panel where the shell gave one; else what it does.
                    Loader {
                        objectName: "dataBudgetPanelSlot"
                        Layout.fillWidth: true
                        active: root.model.panel === ModulesCatalogModel.DataBudgetPanel && root.dataBudgetPanel !== null
                        visible: active
                        sourceComponent: root.dataBudgetPanel
                    }
                    Loader {
                        objectName: "blocklistPanelSlot"
                        Layout.fillWidth: true
                        active: root.model.panel === ModulesCatalogModel.BlocklistPanel && root.blocklistPanel !== null
                        visible: active
                        sourceComponent: root.blocklistPanel
                    }
                    // The inbound area's page, by its address: that area stands above this one.
                    Loader {
                        objectName: "inboundPanelSlot"
                        Layout.fillWidth: true
                        active: root.model.panel === ModulesCatalogModel.InboundPanel && root.model.inboundDetail !== null
                        visible: active
                        Component.onCompleted: setSource("qrc:/qt/qml/Corvane/Inbound/InboundFirewallDetail.qml",
                                                         { "model": Qt.binding(() => root.model.inboundDetail) })
                    }
                    Loader {
                        objectName: "terminalPanelSlot"
                        Layout.fillWidth: true
                        active: root.model.panel === ModulesCatalogModel.TerminalPanel && root.model.detailInstalled
                                && root.terminalPanel !== null
                        visible: active
                        sourceComponent: root.terminalPanel
                    }
                    // The Inspector: off, missing, or its status panel while it runs.
                    EdgeBanner {
                        objectName: "inspectorOffBanner"
                        visible: root.model.panel === ModulesCatalogModel.InspectorOffPanel
                        Layout.fillWidth: true
                        tone: Tone.Secondary
                        symbol: "info.circle"
                        text: root.model.inspectorOffText
                    }
                    RowsPlate {
                        objectName: "inspectorMissing"
                        visible: root.model.panel === ModulesCatalogModel.InspectorMissingPanel
                        Layout.fillWidth: true
                        RowChrome {
                            ColumnLayout {
                                spacing: 6
                                ToneText {
                                    text: root.model.inspectorMissingTitle
                                    textFormat: Text.PlainText
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                }
                                ToneText {
                                    Layout.fillWidth: true
                                    text: root.model.inspectorMissingText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.callout
                                }
                            }
                        }
                    }
                    Loader {
                        objectName: "inspectorPanelSlot"
                        Layout.fillWidth: true
                        active: root.model.panel === ModulesCatalogModel.InspectorOnPanel
                                && root.inspectorPanel !== null
                        visible: active
                        sourceComponent: root.inspectorPanel
                    }
                    EdgeBanner {
                        objectName: "inspectorOnBanner"
                        visible: root.model.panel === ModulesCatalogModel.InspectorOnPanel
                                 && root.inspectorPanel === null
                        Layout.fillWidth: true
                        tone: Tone.Accent
                        symbol: "checkmark"
                        text: root.model.inspectorOnText
                    }
                    // The Profiles module: the profile in effect, and the way to the section.
                    RowsPlate {
                        objectName: "profilesPanel"
                        visible: root.model.panel === ModulesCatalogModel.ProfilesPanel
                        Layout.fillWidth: true
                        RowChrome {
                            RowLayout {
                                id: profilesRow
                                spacing: 12
                                ToneFill {
                                    Layout.alignment: Qt.AlignVCenter
                                    width: 36
                                    height: 36
                                    tone: Tone.Well
                                    border.width: 1
                                    outline: Tone.Hairline
                                    Accessible.ignored: true
                                    ToneSymbol {
                                        anchors.centerIn: parent
                                        name: root.model.profileInEffectSymbol
                                        size: 18
                                        tone: root.model.profileTone
                                    }
                                }
                                ColumnLayout {
                                    // The room the symbol and the button leave, so the note wraps there.
                                    Layout.preferredWidth: detailColumn.width - 32 - 36 - 24
                                                           - (openProfiles.visible ? openProfiles.implicitWidth + 8 : 0)
                                    spacing: 1
                                    ToneText {
                                        objectName: "profilesPanelTitle"
                                        Layout.fillWidth: true
                                        text: root.model.profileInEffectTitle
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.body
                                        font.weight: Font.Medium
                                    }
                                    ToneText {
                                        Layout.fillWidth: true
                                        text: root.model.profilesNote
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.callout
                                    }
                                }
                                SquareButton {
                                    id: openProfiles
                                    objectName: "openProfiles"
                                    Layout.leftMargin: 8
                                    visible: root.model.geekMode
                                    kind: SquareButtonStyle.Normal
                                    text: root.model.openProfilesTitle + "  \u2192"
                                    onClicked: root.model.openProfiles()
                                }
                            }
                        }
                    }
                    // The process guard's set-up and the Wi-Fi guard's networks, while each is on.
                    ProcessGuardDetail {
                        visible: root.model.panel === ModulesCatalogModel.ProcessGuardPanel
                        Layout.fillWidth: true
                        model: root.model.processGuardPanel
                    }
                    WifiGuardDetail {
                        visible: root.model.panel === ModulesCatalogModel.WifiGuardPanel
                        Layout.fillWidth: true
                        model: root.model.wifiGuardPanel
                    }
                    ThrottleDetail {
                        visible: root.model.panel === ModulesCatalogModel.ThrottlePanel
                        Layout.fillWidth: true
                        model: root.model.throttlePanel
                    }
                    VPNKillSwitchDetail {
                        visible: root.model.panel === ModulesCatalogModel.KillSwitchPanel
                        Layout.fillWidth: true
                        model: root.model.killSwitchPanel
                    }
                    // Not installed: what installing does.
                    RowsPlate {
                        objectName: "moduleNotInstalled"
                        visible: root.model.detailExplanation.length > 0
                        Layout.fillWidth: true
                        RowChrome {
                            ColumnLayout {
                                spacing: 6
                                ToneText {
                                    text: root.model.inspectorMissingTitle
                                    textFormat: Text.PlainText
                                    tone: Tone.Primary
                                    font.pixelSize: Fonts.body
                                    font.weight: Font.Medium
                                }
                                ToneText {
                                    objectName: "moduleExplanation"
                                    Layout.fillWidth: true
                                    text: root.model.detailExplanation
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    tone: Tone.Secondary
                                    font.pixelSize: Fonts.callout
                                }
                            }
                        }
                    }
                    // Installed but off: said instead of the module's page.
                    EdgeBanner {
                        objectName: "moduleOffNotice"
                        visible: root.model.detailOffNotice.length > 0
                        Layout.fillWidth: true
                        tone: Tone.Secondary
                        symbol: "info.circle"
                        text: root.model.detailOffNotice
                    }
                    ToneText {
                        objectName: "dataBudgetFallback"
                        visible: text.length > 0 && root.dataBudgetPanel === null
                        Layout.fillWidth: true
                        text: root.model.dataBudgetFallback
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                    }
                    ToneFill {
                        visible: root.model.detailInstalled
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        height: 1
                        tone: Tone.Hairline
                    }
                    RowLayout {
                        visible: root.model.detailInstalled
                        Layout.fillWidth: true
                        spacing: 12
                        ToneText {
                            Layout.fillWidth: true
                            text: root.model.removeNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        SquareButton {
                            objectName: "removeModule"
                            kind: SquareButtonStyle.Destructive
                            text: root.model.removeTitle
                            onClicked: root.model.askRemoval()
                        }
                    }
                }
                }
            }
        }
    }

    ConfirmPanel {
        objectName: "removalConfirmation"
        anchors.fill: parent
        visible: root.model.confirmingRemoval
        title: root.model.confirmTitle
        message: root.model.confirmMessage
        confirmTitle: root.model.confirmButton
        cancelTitle: root.model.cancelButton
        onConfirmed: root.model.confirmRemoval()
        onCancelled: root.model.cancelRemoval()
    }
    ConfirmPanel {
        objectName: "dnsConsent"
        anchors.fill: parent
        visible: root.model.askingConsent
        destructive: false
        title: root.model.consentTitle
        message: root.model.consentMessage
        confirmTitle: root.model.consentButton
        cancelTitle: root.model.cancelButton
        onConfirmed: root.model.confirmConsent()
        onCancelled: root.model.cancelConsent()
    }
}
