import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The geek Rules section: every user rule in evaluation order with the flows it decides, the
// "Everything else" row of the default verdict, the footer with its counts, the precedence pane
// in place of the table, and the rule editor sheet.
ToneFill {
    id: root
    required property GeekRulesModel model
    readonly property var t: RulesTexts.t
    // The columns at the table's width, from the model: [{ width, trailing }].
    readonly property var columns: model.tableColumns(table.width)
    function columnWidth(i) { return columns[i].width }

    objectName: "geekRules"
    tone: Tone.Background
    Component.onCompleted: model.appeared()

    Shortcut {
        sequence: "Ctrl+N"
        context: Qt.WindowShortcut
        onActivated: root.model.startNewRule()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            Layout.fillWidth: true
            active: root.model.showsBanner && root.model.bannerLink !== null
            visible: active
            sourceComponent: NetworkLockBanner {
                model: root.model.bannerLink
            }
        }

        // Toolbar.
        ToneFill {
            Layout.fillWidth: true
            implicitHeight: toolbar.implicitHeight + 16
            tone: Tone.Surface
            RowLayout {
                id: toolbar
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8
                RestrictionControl {
                    objectName: "toolbarTravel"
                    model: root.model.travel
                    glow: root.model.glow
                }
                GlowDivider {
                    visible: root.model.glow
                }
                RestrictionControl {
                    objectName: "toolbarLock"
                    model: root.model.lock
                    glow: root.model.glow
                }
                GlowGroupGap {
                    visible: root.model.glow
                }
                RulesActions {
                    model: root.model.actions
                }
                Item {
                    Layout.fillWidth: true
                }
                GlowButton {
                    objectName: "newRuleGlowButton"
                    visible: root.model.glow
                    tone: Tone.Accent
                    isOn: false
                    metrics: GlowChromeStyle.Toolbar
                    symbol: "plus"
                    Accessible.name: root.t.newRule
                    ToolTip.visible: hovering
                    ToolTip.text: root.t.newRuleHelp
                    ToolTip.delay: 600
                    onClicked: root.model.startNewRule()
                }
                SquareButton {
                    objectName: "newRuleButton"
                    visible: !root.model.glow
                    text: root.t.newRule
                    kind: SquareButtonStyle.Normal
                    ToolTip.visible: newHover.hovered
                    ToolTip.text: root.t.newRuleHelp
                    ToolTip.delay: 600
                    HoverHandler {
                        id: newHover
                    }
                    onClicked: root.model.startNewRule()
                }
                ToolbarSearchField {
                    objectName: "rulesSearch"
                    text: root.model.search
                    prompt: root.t.searchPrompt
                    fieldWidth: 230
                    onEdited: value => root.model.setSearch(value)
                }
            }
            ToneFill {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }

        // The organisation's rules above the pane, while a profile manages the rules.
        OrganizationRulesBox {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: visible ? 12 : 0
            Layout.bottomMargin: visible ? 12 : 0
            model: root.model.organization
        }

        // The precedence pane in place of the table.
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: root.model.showsPrecedence
            visible: active
            sourceComponent: PrecedencePane {
                model: root.model.precedence
            }
        }

        // The table pane.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.model.showsPrecedence
            spacing: 0

            RulesImportEntry {
                Layout.fillWidth: true
                visible: root.model.glow
                model: root.model.actions
            }
            Hairline {
                Layout.fillWidth: true
                visible: root.model.glow
            }
            Row {
                id: header
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.topMargin: 6
                Layout.bottomMargin: 4
                spacing: 4
                Repeater {
                    model: [root.t.columnOn, root.t.columnAction, root.t.columnChange, root.t.columnApp, root.t.columnHost,
                            root.t.columnPort, root.t.columnProto, root.t.columnExpires, root.t.columnSpecificity,
                            root.t.columnHits, ""]
                    delegate: ToneText {
                        required property string modelData
                        required property int index
                        width: root.columnWidth(index)
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: root.columns[index].trailing ? Text.AlignRight : Text.AlignLeft
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.caption
                        font.weight: Font.Medium
                    }
                }
            }
            Hairline {
                Layout.fillWidth: true
            }
            ListView {
                id: table
                objectName: "rulesTable"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.model.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
                Connections {
                    target: root.model
                    function onScrollRequested() {
                        if (root.model.scrollTarget < 0)
                            return
                        table.positionViewAtIndex(root.model.scrollTarget, ListView.Center)
                        root.model.scrollDone()
                    }
                }
                delegate: RuleTableRow {
                    width: table.width
                    table: root
                }
            }

            // Overlays: no matches, or no rules at all.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 0
                Column {
                    objectName: "tableOverlay"
                    visible: root.model.overlay !== GeekRulesModel.OverlayNone
                    width: 360
                    x: (parent.width - width) / 2
                    y: -table.height / 2 - height / 2
                    spacing: 8
                    ToneSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: root.model.overlaySymbol
                        size: 32
                        tone: Tone.Tertiary
                    }
                    ToneText {
                        objectName: "overlayTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.model.overlay === GeekRulesModel.OverlayNoRules ? root.t.noRules : root.t.noMatches
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.title3
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "overlayDescription"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.model.overlay === GeekRulesModel.OverlayNoRules ? root.model.noRulesDescription
                                                                                    : root.t.tryAnotherSearch
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                    }
                    SquareButton {
                        objectName: "overlayNewRule"
                        visible: root.model.overlay === GeekRulesModel.OverlayNoRules
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.t.newRule
                        kind: SquareButtonStyle.Primary
                        onClicked: root.model.startNewRule()
                    }
                }
            }

            // Everything else.
            ToneFill {
                objectName: "everythingElseRow"
                Layout.fillWidth: true
                implicitHeight: elseRow.implicitHeight + 14
                tone: Tone.Well
                Accessible.role: Accessible.Grouping
                Accessible.name: root.t.everythingElse
                ToneFill {
                    width: parent.width
                    height: 1
                    tone: Tone.Hairline
                }
                RowLayout {
                    id: elseRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 12
                    Item {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 1
                    }
                    VerdictChip {
                        objectName: "everythingElseChip"
                        verdict: root.model.everythingElseVerdict
                    }
                    ToneText {
                        text: root.t.everythingElse
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "everythingElseCaption"
                        Layout.fillWidth: true
                        text: root.model.everythingElseCaption
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                    }
                    DefaultVerdictControl {
                        model: root.model.defaultVerdict
                        simpleWords: false
                    }
                }
            }

            // Footer.
            ToneFill {
                Layout.fillWidth: true
                implicitHeight: footer.implicitHeight + 14
                tone: Tone.Surface
                ToneFill {
                    width: parent.width
                    height: 1
                    tone: Tone.Hairline
                }
                RowLayout {
                    id: footer
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 14
                    ToneText {
                        objectName: "footerCount"
                        text: root.model.footerCount
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                    }
                    ToneText {
                        objectName: "footerTally"
                        text: root.model.footerTally
                        textFormat: Text.PlainText
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.body
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    ToneText {
                        objectName: "howPrecedenceWorks"
                        text: root.t.howPrecedenceWorks
                        textFormat: Text.PlainText
                        tone: Tone.Accent
                        font.pixelSize: Fonts.body
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.model.showPrecedence()
                        }
                    }
                }
            }
        }
    }

    Shortcut {
        sequences: [StandardKey.Delete, "Backspace"]
        context: Qt.WindowShortcut
        enabled: !root.model.showsPrecedence && root.model.editor === null && !searchFocused()
        function searchFocused() { return root.Window.activeFocusItem !== null && root.Window.activeFocusItem instanceof TextInput }
        onActivated: root.model.deleteSelected()
    }

    // The editor sheet over the section.
    Loader {
        anchors.fill: parent
        active: root.model.editor !== null
        sourceComponent: RuleEditorSheet {
            model: root.model.editor
        }
    }
}
