import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// One saved profile in the Profiles section's table: its line (symbol and name, stance, the module
// cells, the prompt, the switch button or "in effect", the chevron) and, when opened, its details
// (description, what switching changes, its settings, rename, symbol, overwrite and delete). The
// columns' widths come from the section's model.
Column {
    id: profileRow
    required property SceneProfilesSectionModel section
    required property string profileId
    required property string name
    required property string symbol
    required property string stance
    required property int stanceVerdict
    required property string prompt
    required property var differing
    required property bool inEffect
    required property int symbolTone
    required property bool expanded
    required property string summary
    required property var changes
    required property string missing
    required property string missingNotice
    required property var moduleCells
    required property string switchCount
    required property string switchHint
    required property string switchValue
    required property string switchLabel
    required property var detailRows
    required property bool overwriteEnabled
    required property string overwriteTip
    required property string chevronTip
    required property string chevronLabel
    objectName: "profileRow-" + name

    Hairline { width: parent.width }
    Item {
        width: parent.width
        height: line.implicitHeight + 16
        Accessible.name: profileRow.name
        MouseArea {
            anchors.fill: parent
            onClicked: profileRow.section.toggleExpanded(profileRow.profileId)
        }
        RowLayout {
            id: line
            x: 14
            y: 8
            width: parent.width - 28
            spacing: profileRow.section.columnSpacing
            RowLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: profileRow.section.profileMinimum
                Layout.preferredWidth: profileRow.section.profileMinimum
                spacing: 10
                Item {
                    implicitWidth: 32
                    implicitHeight: 32
                    ToneFill {
                        anchors.fill: parent
                        tone: Tone.Well
                        border.width: 1
                        outline: Tone.Hairline
                    }
                    ToneSymbol {
                        anchors.centerIn: parent
                        name: profileRow.symbol
                        size: 16
                        tone: profileRow.symbolTone
                    }
                }
                ToneText {
                    id: rowName
                    // Cut at the end; the warning follows the name.
                    Layout.maximumWidth: Math.max(40, line.width - profileRow.section.stanceWidth
                                                      - 2 * profileRow.section.moduleWidth
                                                      - profileRow.section.budgetWidth
                                                      - profileRow.section.actionWidth
                                                      - profileRow.section.chevronWidth
                                                      - (profileRow.section.showsPrompt ? profileRow.section.promptWidth : 0)
                                                      - 7 * profileRow.section.columnSpacing - 42 - 24)
                    text: profileRow.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    tone: Tone.Primary
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                }
                ToneSymbol {
                    objectName: "missingMark-" + profileRow.name
                    visible: profileRow.missing.length > 0
                    name: "exclamationmark.triangle"
                    size: 12
                    tone: Tone.AmberMark
                    Accessible.name: profileRow.missing
                    HoverHandler { id: missingHover }
                    ToolTip.visible: missingHover.hovered
                    ToolTip.text: profileRow.missing
                }
                Item { Layout.fillWidth: true }
            }
            // The stance.
            Item {
                Layout.preferredWidth: profileRow.section.stanceWidth
                implicitHeight: stanceTag.implicitHeight + 3
                VerdictTag {
                    id: stanceTag
                    verdict: profileRow.stanceVerdict
                    title: profileRow.stance
                }
                ToneFill {
                    visible: profileRow.differing.indexOf("stance") >= 0
                    objectName: "differs-stance"
                    anchors.bottom: parent.bottom
                    width: stanceTag.width
                    height: 2
                    tone: Tone.Tertiary
                }
            }
            // The three module cells.
            ProfileModuleCell {
                cell: profileRow.moduleCells[0]
                differing: profileRow.differing
                Layout.preferredWidth: profileRow.section.moduleWidth
            }
            ProfileModuleCell {
                cell: profileRow.moduleCells[1]
                differing: profileRow.differing
                Layout.preferredWidth: profileRow.section.moduleWidth
            }
            ProfileModuleCell {
                cell: profileRow.moduleCells[2]
                differing: profileRow.differing
                Layout.preferredWidth: profileRow.section.budgetWidth
            }
            Item {
                visible: profileRow.section.showsPrompt
                Layout.preferredWidth: profileRow.section.promptWidth
                implicitHeight: promptText.implicitHeight + 3
                ToneText {
                    id: promptText
                    text: profileRow.prompt
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                    font.family: Fonts.monospace
                }
                ToneFill {
                    objectName: "differs-prompt"
                    visible: profileRow.differing.indexOf("prompt") >= 0
                    anchors.bottom: parent.bottom
                    width: promptText.width
                    height: 2
                    tone: Tone.Tertiary
                }
            }
            Item {
                Layout.preferredWidth: profileRow.section.actionWidth
                implicitHeight: switchButton.implicitHeight
                RowLayout {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: profileRow.inEffect
                    spacing: 4
                    ToneSymbol {
                        name: "checkmark"
                        size: 12
                        tone: Tone.Accent
                    }
                    ToneText {
                        text: profileRow.section.inEffectTitle
                        textFormat: Text.PlainText
                        tone: Tone.Accent
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                }
                SquareButton {
                    id: switchButton
                    objectName: "switchTo-" + profileRow.name
                    anchors.right: parent.right
                    visible: !profileRow.inEffect
                    kind: SquareButtonStyle.Normal
                    text: profileRow.switchCount.length > 0
                          ? profileRow.section.switchTitle + "  " + profileRow.switchCount
                          : profileRow.section.switchTitle
                    Accessible.name: profileRow.switchLabel
                    Accessible.description: profileRow.switchHint
                    HoverHandler { id: switchHover }
                    ToolTip.visible: switchHover.hovered
                    ToolTip.text: profileRow.switchHint
                    onClicked: profileRow.section.apply(profileRow.profileId)
                }
            }
            Item {
                objectName: "chevron-" + profileRow.name
                Layout.preferredWidth: profileRow.section.chevronWidth
                implicitHeight: 24
                Accessible.role: Accessible.Button
                Accessible.name: profileRow.chevronLabel
                ToneSymbol {
                    anchors.centerIn: parent
                    name: "chevron.down"
                    size: 11
                    rotation: profileRow.expanded ? 180 : 0
                    tone: Tone.Secondary
                }
                MouseArea {
                    id: chevronArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: profileRow.section.toggleExpanded(profileRow.profileId)
                }
                ToolTip.visible: chevronArea.containsMouse
                ToolTip.text: profileRow.chevronTip
            }
        }
        // Over the line and the details, below the hairline above the row.
        ToneFill {
            visible: profileRow.inEffect
            width: 3
            height: profileRow.height - 1
            tone: Tone.Accent
        }
    }
    // The row's details.
    ToneFill {
        objectName: "profileDetails"
        visible: profileRow.expanded
        width: parent.width
        height: visible ? details.implicitHeight + 28 : 0
        tone: Tone.Raised
        Hairline { width: parent.width }
        ColumnLayout {
            id: details
            x: 56
            y: 14
            width: parent.width - 70
            spacing: 14
            ToneText {
                objectName: "profileDescription"
                Layout.fillWidth: true
                text: profileRow.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            ToneText {
                visible: profileRow.missingNotice.length > 0
                Layout.fillWidth: true
                text: profileRow.missingNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.AmberMark
                font.pixelSize: Fonts.callout
            }
            Column {
                id: changeRows
                visible: !profileRow.inEffect
                Layout.fillWidth: true
                spacing: 5
                PlateCaption { text: profileRow.section.changesCaption }
                Repeater {
                    model: profileRow.changes
                    delegate: Row {
                        required property string modelData
                        spacing: 8
                        ToneSymbol {
                            name: "chevron.right"
                            size: 11
                            tone: Tone.Tertiary
                            Accessible.ignored: true
                        }
                        ToneText {
                            width: changeRows.width - 19
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                        }
                    }
                }
                ToneText {
                    visible: profileRow.changes.length === 0
                    width: changeRows.width
                    text: profileRow.section.noChangesText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
            Column {
                id: settingsGrid
                objectName: "profileSettings"
                spacing: 6
                Repeater {
                    model: profileRow.detailRows
                    delegate: Row {
                        required property var modelData
                        spacing: 20
                        ToneText {
                            width: 130
                            text: modelData.label
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                        ToneText {
                            text: modelData.value
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                            font.family: Fonts.family(modelData.monospaced)
                        }
                    }
                }
            }
            // Rename and symbol first; the buttons go to a line of their own
            // when the row is too narrow for all four.
            GridLayout {
                id: editing
                Layout.fillWidth: true
                readonly property bool oneLine: details.width >= 180 + rowSymbols.implicitWidth
                                                + rowButtons.implicitWidth + 48
                columns: oneLine ? 3 : 2
                columnSpacing: 16
                rowSpacing: 10
                TextField {
                    id: renameField
                    objectName: "rename-" + profileRow.name
                    Layout.preferredWidth: 180
                    placeholderText: profileRow.section.renamePlaceholder
                    font.pixelSize: Fonts.callout
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 5
                    bottomPadding: 5
                    color: primaryInk.color
                    Accessible.name: profileRow.section.renameLabel
                    background: ToneFill {
                        tone: Tone.Elevated
                        border.width: 1
                        outline: Tone.Hairline
                    }
                    // The stored name, again whenever it changes or the row opens.
                    Component.onCompleted: text = profileRow.name
                    Connections {
                        target: profileRow
                        function onNameChanged() { renameField.text = profileRow.name }
                        function onExpandedChanged() {
                            if (profileRow.expanded) renameField.text = profileRow.name
                        }
                    }
                    function commit() {
                        text = profileRow.section.commitRename(profileRow.profileId, text)
                    }
                    onAccepted: commit()
                    onActiveFocusChanged: if (!activeFocus) commit()
                }
                ProfileSymbolPicker {
                    id: rowSymbols
                    objectName: "symbols-" + profileRow.name
                    choices: profileRow.section.symbolChoices
                    selection: profileRow.symbol
                    label: profileRow.section.symbolLabel
                    onPicked: (symbol) => profileRow.section.setSymbol(profileRow.profileId, symbol)
                }
                RowLayout {
                    id: rowButtons
                    Layout.columnSpan: editing.oneLine ? 1 : 2
                    Layout.alignment: editing.oneLine ? Qt.AlignRight : Qt.AlignLeft
                    spacing: 8
                    SquareButton {
                        objectName: "overwrite-" + profileRow.name
                        kind: SquareButtonStyle.Normal
                        enabled: profileRow.overwriteEnabled
                        text: profileRow.section.overwriteTitle
                        ToolTip.visible: overwriteHover.hovered
                        ToolTip.text: profileRow.overwriteTip
                        HoverHandler { id: overwriteHover }
                        onClicked: profileRow.section.askOverwrite(profileRow.profileId)
                    }
                    SquareButton {
                        objectName: "delete-" + profileRow.name
                        kind: SquareButtonStyle.Destructive
                        text: profileRow.section.deleteTitle
                        onClicked: profileRow.section.askDelete(profileRow.profileId)
                    }
                }
            }
        }
    }

    ToneColor { id: primaryInk; tone: Tone.Primary }
}
