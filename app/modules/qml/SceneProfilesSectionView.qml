import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The Profiles section: its heading, then in a scroll area what is in effect now (with the offer to
// save it), the save form while open, the table of saved profiles (a row's details when opened),
// what profiles leave alone and the footer; the confirmations over everything. The table's widths
// come from the model's layout, which follows the width reported here.
Rectangle {
    id: root
    required property SceneProfilesSectionModel model

    objectName: "sceneProfilesSection"
    color: Colors.brandBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 8
            SectionTitle {
                objectName: "profilesHeading"
                title: root.model.title
                detail: root.model.savedCount
            }
            Text {
                Layout.fillWidth: true
                text: root.model.intro
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondaryText
                font.pixelSize: Fonts.callout
            }
        }
        Hairline { Layout.fillWidth: true }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: blocks.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            onWidthChanged: root.model.reportWidth(width)
            Component.onCompleted: root.model.reportWidth(width)

            ColumnLayout {
                id: blocks
                x: 20
                y: 20
                width: Math.min(scroller.width, 1000) - 40
                spacing: 20

                // In effect now.
                HairlineBox {
                    objectName: "nowPanel"
                    Layout.fillWidth: true
                    padding: 0
                    fill: false
                    raised: true
                    implicitHeight: nowColumn.implicitHeight
                    Accessible.name: root.model.nowHeading
                    Column {
                        id: nowColumn
                        width: blocks.width
                        RowLayout {
                            width: parent.width
                            spacing: 14
                            Item {
                                Layout.alignment: Qt.AlignTop
                                Layout.margins: 16
                                Layout.rightMargin: 0
                                implicitWidth: 48
                                implicitHeight: 48
                                Rectangle {
                                    anchors.fill: parent
                                    color: Colors.brandWell
                                    border.width: 1
                                    border.color: Colors.brandHairline
                                }
                                SymbolImage {
                                    anchors.centerIn: parent
                                    name: root.model.nowSymbol
                                    size: 24
                                    color: Colors.toneColors[root.model.nowTone]
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 16
                                Layout.bottomMargin: 16
                                spacing: 4
                                PlateCaption { text: root.model.nowHeading }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 10
                                    Text {
                                        objectName: "nowTitle"
                                        Layout.maximumWidth: blocks.width - 260
                                        text: root.model.nowTitle
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Colors.text
                                        font.pixelSize: Fonts.title3
                                        font.weight: Font.Medium
                                    }
                                    VerdictTag {
                                        verdict: root.model.nowStanceVerdict
                                        title: root.model.nowStance
                                    }
                                }
                                Text {
                                    objectName: "nowSummary"
                                    Layout.fillWidth: true
                                    text: root.model.nowSummary
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Colors.text
                                    font.pixelSize: Fonts.callout
                                }
                                Text {
                                    objectName: "nowNote"
                                    visible: text.length > 0
                                    Layout.fillWidth: true
                                    text: root.model.nowNote
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Colors.secondaryText
                                    font.pixelSize: Fonts.callout
                                }
                            }
                            SquareButton {
                                objectName: "saveOffer"
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 16
                                Layout.rightMargin: 16
                                Layout.leftMargin: 12
                                visible: !root.model.saving
                                kind: root.model.saveOfferProminent ? SquareButtonStyle.Primary
                                                                    : SquareButtonStyle.Normal
                                text: root.model.saveOffer
                                onClicked: root.model.openSave()
                            }
                        }
                        Rectangle {
                            objectName: "networkLockStrip"
                            visible: root.model.networkLockOn
                            width: parent.width
                            height: visible ? lockRow.implicitHeight + 20 : 0
                            color: Colors.plateRedTint
                            Rectangle { width: parent.width; height: 1; color: Colors.brandHairline }
                            RowLayout {
                                id: lockRow
                                x: 16
                                y: 10
                                width: parent.width - 32
                                spacing: 8
                                SymbolImage {
                                    Layout.alignment: Qt.AlignTop
                                    name: "lock.fill"
                                    size: 13
                                    color: Colors.brandRed
                                    Accessible.ignored: true
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: root.model.networkLockText
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Colors.brandRed
                                    font.pixelSize: Fonts.callout
                                }
                            }
                        }
                    }
                    Rectangle {
                        visible: !root.model.nowCustom
                        width: 3
                        height: parent.height
                        color: Colors.brandAccent
                    }
                }

                // The save form.
                HairlineBox {
                    objectName: "saveForm"
                    visible: root.model.saving
                    Layout.fillWidth: true
                    padding: 16
                    fill: false
                    raised: false
                    ColumnLayout {
                        width: blocks.width - 32
                        spacing: 14
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                text: root.model.saveFormTitle
                                textFormat: Text.PlainText
                                color: Colors.text
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                            }
                            Text {
                                Layout.fillWidth: true
                                text: root.model.saveFormNote
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Colors.secondaryText
                                font.pixelSize: Fonts.callout
                            }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 16
                            TextField {
                                id: saveField
                                objectName: "saveName"
                                width: Math.min(220, blocks.width - 32)
                                placeholderText: root.model.savePlaceholder
                                text: root.model.saveName
                                font.pixelSize: Fonts.callout
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 5
                                bottomPadding: 5
                                color: Colors.text
                                Accessible.name: root.model.renameLabel
                                background: Rectangle {
                                    color: Colors.brandElevated
                                    border.width: 1
                                    border.color: Colors.brandHairline
                                }
                                onTextEdited: root.model.saveName = text
                                onAccepted: root.model.save()
                                Keys.onEscapePressed: root.model.cancelSave()
                                onVisibleChanged: if (visible) forceActiveFocus()
                            }
                            ProfileSymbolPicker {
                                objectName: "saveSymbols"
                                choices: root.model.symbolChoices
                                selection: root.model.saveSymbol
                                label: root.model.symbolLabel
                                onPicked: (symbol) => root.model.saveSymbol = symbol
                            }
                        }
                        RowLayout {
                            spacing: 8
                            SquareButton {
                                objectName: "saveConfirm"
                                kind: SquareButtonStyle.Primary
                                text: root.model.saveTitle
                                onClicked: root.model.save()
                            }
                            SquareButton {
                                objectName: "saveCancel"
                                kind: SquareButtonStyle.Normal
                                text: root.model.cancelButton
                                onClicked: root.model.cancelSave()
                            }
                        }
                    }
                    Rectangle { width: 3; height: parent.height; color: Colors.brandAccent }
                }

                // The saved profiles.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            Layout.fillWidth: true
                            text: root.model.savedTitle
                            textFormat: Text.PlainText
                            color: Colors.text
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        RowLayout {
                            objectName: "differsLegend"
                            visible: profileRows.count > 0
                            spacing: 6
                            Accessible.name: root.model.legendText
                            Rectangle {
                                Layout.alignment: Qt.AlignBottom
                                Layout.bottomMargin: 3
                                width: 14
                                height: 2
                                color: Colors.tertiaryText
                            }
                            Text {
                                text: root.model.legendText
                                textFormat: Text.PlainText
                                color: Colors.secondaryText
                                font.pixelSize: Fonts.caption
                            }
                        }
                    }
                    HairlineBox {
                        objectName: "profilesEmpty"
                        visible: profileRows.count === 0
                        Layout.fillWidth: true
                        padding: 16
                        fill: false
                        raised: false
                        ColumnLayout {
                            width: blocks.width - 32
                            spacing: 6
                            Text {
                                text: root.model.emptyTitle
                                textFormat: Text.PlainText
                                color: Colors.text
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                            }
                            Text {
                                Layout.fillWidth: true
                                text: root.model.emptyText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Colors.secondaryText
                                font.pixelSize: Fonts.callout
                            }
                        }
                    }
                    HairlineBox {
                        objectName: "profileTable"
                        visible: profileRows.count > 0
                        Layout.fillWidth: true
                        padding: 0
                        fill: false
                        raised: false
                        Column {
                            id: table
                            width: blocks.width
                            // The header line, with the rows' widths.
                            RowLayout {
                                x: 14
                                width: parent.width - 28
                                height: 28
                                spacing: root.model.columnSpacing
                                Accessible.ignored: true
                                PlateHeaderText {
                                    Layout.minimumWidth: root.model.profileMinimum
                                    text: root.model.columnTitles[0]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.stanceWidth
                                    text: root.model.columnTitles[1]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.moduleWidth
                                    text: root.model.columnTitles[2]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.moduleWidth
                                    text: root.model.columnTitles[3]
                                }
                                PlateHeaderText {
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.budgetWidth
                                    text: root.model.columnTitles[4]
                                }
                                PlateHeaderText {
                                    visible: root.model.showsPrompt
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: root.model.promptWidth
                                    text: root.model.showsPrompt ? root.model.columnTitles[5] : ""
                                }
                                Item { Layout.preferredWidth: root.model.actionWidth; height: 1 }
                                Item { Layout.preferredWidth: root.model.chevronWidth; height: 1 }
                            }
                            Repeater {
                                id: profileRows
                                model: root.model.rows
                                delegate: Column {
                                    id: profileRow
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
                                    width: table.width

                                    Hairline { width: parent.width }
                                    Item {
                                        width: parent.width
                                        height: line.implicitHeight + 16
                                        Accessible.name: profileRow.name
                                        MouseArea {
                                            anchors.fill: parent
                                            onClicked: root.model.toggleExpanded(profileRow.profileId)
                                        }
                                        RowLayout {
                                            id: line
                                            x: 14
                                            y: 8
                                            width: parent.width - 28
                                            spacing: root.model.columnSpacing
                                            RowLayout {
                                                Layout.fillWidth: true
                                                Layout.minimumWidth: root.model.profileMinimum
                                                Layout.preferredWidth: root.model.profileMinimum
                                                spacing: 10
                                                Item {
                                                    implicitWidth: 32
                                                    implicitHeight: 32
                                                    Rectangle {
                                                        anchors.fill: parent
                                                        color: Colors.brandWell
                                                        border.width: 1
                                                        border.color: Colors.brandHairline
                                                    }
                                                    SymbolImage {
                                                        anchors.centerIn: parent
                                                        name: profileRow.symbol
                                                        size: 16
                                                        color: Colors.toneColors[profileRow.symbolTone]
                                                    }
                                                }
                                                Text {
                                                    id: rowName
                                                    // Cut at the end; the warning follows the name.
                                                    Layout.maximumWidth: Math.max(40, line.width - root.model.stanceWidth
                                                                                      - 2 * root.model.moduleWidth
                                                                                      - root.model.budgetWidth
                                                                                      - root.model.actionWidth
                                                                                      - root.model.chevronWidth
                                                                                      - (root.model.showsPrompt ? root.model.promptWidth : 0)
                                                                                      - 7 * root.model.columnSpacing - 42 - 24)
                                                    text: profileRow.name
                                                    textFormat: Text.PlainText
                                                    elide: Text.ElideRight
                                                    color: Colors.text
                                                    font.pixelSize: Fonts.body
                                                    font.weight: Font.Medium
                                                }
                                                SymbolImage {
                                                    objectName: "missingMark-" + profileRow.name
                                                    visible: profileRow.missing.length > 0
                                                    name: "exclamationmark.triangle"
                                                    size: 12
                                                    color: Colors.brandAmber
                                                    Accessible.name: profileRow.missing
                                                    HoverHandler { id: missingHover }
                                                    ToolTip.visible: missingHover.hovered
                                                    ToolTip.text: profileRow.missing
                                                }
                                                Item { Layout.fillWidth: true }
                                            }
                                            // The stance.
                                            Item {
                                                Layout.preferredWidth: root.model.stanceWidth
                                                implicitHeight: stanceTag.implicitHeight + 3
                                                VerdictTag {
                                                    id: stanceTag
                                                    verdict: profileRow.stanceVerdict
                                                    title: profileRow.stance
                                                }
                                                Rectangle {
                                                    visible: profileRow.differing.indexOf("stance") >= 0
                                                    objectName: "differs-stance"
                                                    anchors.bottom: parent.bottom
                                                    width: stanceTag.width
                                                    height: 2
                                                    color: Colors.tertiaryText
                                                }
                                            }
                                            // The three module cells.
                                            ModuleCell {
                                                cell: profileRow.moduleCells[0]
                                                differing: profileRow.differing
                                                Layout.preferredWidth: root.model.moduleWidth
                                            }
                                            ModuleCell {
                                                cell: profileRow.moduleCells[1]
                                                differing: profileRow.differing
                                                Layout.preferredWidth: root.model.moduleWidth
                                            }
                                            ModuleCell {
                                                cell: profileRow.moduleCells[2]
                                                differing: profileRow.differing
                                                Layout.preferredWidth: root.model.budgetWidth
                                            }
                                            Item {
                                                visible: root.model.showsPrompt
                                                Layout.preferredWidth: root.model.promptWidth
                                                implicitHeight: promptText.implicitHeight + 3
                                                Text {
                                                    id: promptText
                                                    text: profileRow.prompt
                                                    textFormat: Text.PlainText
                                                    color: Colors.text
                                                    font.pixelSize: Fonts.callout
                                                    font.family: Fonts.monospace
                                                }
                                                Rectangle {
                                                    objectName: "differs-prompt"
                                                    visible: profileRow.differing.indexOf("prompt") >= 0
                                                    anchors.bottom: parent.bottom
                                                    width: promptText.width
                                                    height: 2
                                                    color: Colors.tertiaryText
                                                }
                                            }
                                            Item {
                                                Layout.preferredWidth: root.model.actionWidth
                                                implicitHeight: switchButton.implicitHeight
                                                RowLayout {
                                                    anchors.right: parent.right
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    visible: profileRow.inEffect
                                                    spacing: 4
                                                    SymbolImage {
                                                        name: "checkmark"
                                                        size: 12
                                                        color: Colors.brandAccent
                                                    }
                                                    Text {
                                                        text: root.model.inEffectTitle
                                                        textFormat: Text.PlainText
                                                        color: Colors.brandAccent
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
                                                          ? root.model.switchTitle + "  " + profileRow.switchCount
                                                          : root.model.switchTitle
                                                    Accessible.name: profileRow.switchLabel
                                                    Accessible.description: profileRow.switchHint
                                                    HoverHandler { id: switchHover }
                                                    ToolTip.visible: switchHover.hovered
                                                    ToolTip.text: profileRow.switchHint
                                                    onClicked: root.model.apply(profileRow.profileId)
                                                }
                                            }
                                            Item {
                                                objectName: "chevron-" + profileRow.name
                                                Layout.preferredWidth: root.model.chevronWidth
                                                implicitHeight: 24
                                                Accessible.role: Accessible.Button
                                                Accessible.name: profileRow.chevronLabel
                                                SymbolImage {
                                                    anchors.centerIn: parent
                                                    name: "chevron.down"
                                                    size: 11
                                                    rotation: profileRow.expanded ? 180 : 0
                                                    color: Colors.secondaryText
                                                }
                                                MouseArea {
                                                    id: chevronArea
                                                    anchors.fill: parent
                                                    hoverEnabled: true
                                                    onClicked: root.model.toggleExpanded(profileRow.profileId)
                                                }
                                                ToolTip.visible: chevronArea.containsMouse
                                                ToolTip.text: profileRow.chevronTip
                                            }
                                        }
                                        // Over the line and the details, below the hairline above the row.
                                        Rectangle {
                                            visible: profileRow.inEffect
                                            width: 3
                                            height: profileRow.height - 1
                                            color: Colors.brandAccent
                                        }
                                    }
                                    // The row's details.
                                    Rectangle {
                                        objectName: "profileDetails"
                                        visible: profileRow.expanded
                                        width: parent.width
                                        height: visible ? details.implicitHeight + 28 : 0
                                        color: Colors.brandRaisedSurface
                                        Hairline { width: parent.width }
                                        ColumnLayout {
                                            id: details
                                            x: 56
                                            y: 14
                                            width: parent.width - 70
                                            spacing: 14
                                            Text {
                                                objectName: "profileDescription"
                                                Layout.fillWidth: true
                                                text: profileRow.summary
                                                textFormat: Text.PlainText
                                                wrapMode: Text.Wrap
                                                color: Colors.secondaryText
                                                font.pixelSize: Fonts.callout
                                            }
                                            Text {
                                                visible: profileRow.missingNotice.length > 0
                                                Layout.fillWidth: true
                                                text: profileRow.missingNotice
                                                textFormat: Text.PlainText
                                                wrapMode: Text.Wrap
                                                color: Colors.brandAmber
                                                font.pixelSize: Fonts.callout
                                            }
                                            Column {
                                                id: changeRows
                                                visible: !profileRow.inEffect
                                                Layout.fillWidth: true
                                                spacing: 5
                                                PlateCaption { text: root.model.changesCaption }
                                                Repeater {
                                                    model: profileRow.changes
                                                    delegate: Row {
                                                        required property string modelData
                                                        spacing: 8
                                                        SymbolImage {
                                                            name: "chevron.right"
                                                            size: 11
                                                            color: Colors.tertiaryText
                                                            Accessible.ignored: true
                                                        }
                                                        Text {
                                                            width: changeRows.width - 19
                                                            text: modelData
                                                            textFormat: Text.PlainText
                                                            wrapMode: Text.Wrap
                                                            color: Colors.text
                                                            font.pixelSize: Fonts.callout
                                                        }
                                                    }
                                                }
                                                Text {
                                                    visible: profileRow.changes.length === 0
                                                    width: changeRows.width
                                                    text: root.model.noChangesText
                                                    textFormat: Text.PlainText
                                                    wrapMode: Text.Wrap
                                                    color: Colors.secondaryText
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
                                                        Text {
                                                            width: 130
                                                            text: modelData.label
                                                            textFormat: Text.PlainText
                                                            color: Colors.secondaryText
                                                            font.pixelSize: Fonts.callout
                                                        }
                                                        Text {
                                                            text: modelData.value
                                                            textFormat: Text.PlainText
                                                            color: Colors.text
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
                                                    placeholderText: root.model.renamePlaceholder
                                                    font.pixelSize: Fonts.callout
                                                    leftPadding: 8
                                                    rightPadding: 8
                                                    topPadding: 5
                                                    bottomPadding: 5
                                                    color: Colors.text
                                                    Accessible.name: root.model.renameLabel
                                                    background: Rectangle {
                                                        color: Colors.brandElevated
                                                        border.width: 1
                                                        border.color: Colors.brandHairline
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
                                                        text = root.model.commitRename(profileRow.profileId, text)
                                                    }
                                                    onAccepted: commit()
                                                    onActiveFocusChanged: if (!activeFocus) commit()
                                                }
                                                ProfileSymbolPicker {
                                                    id: rowSymbols
                                                    objectName: "symbols-" + profileRow.name
                                                    choices: root.model.symbolChoices
                                                    selection: profileRow.symbol
                                                    label: root.model.symbolLabel
                                                    onPicked: (symbol) => root.model.setSymbol(profileRow.profileId, symbol)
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
                                                        text: root.model.overwriteTitle
                                                        ToolTip.visible: overwriteHover.hovered
                                                        ToolTip.text: profileRow.overwriteTip
                                                        HoverHandler { id: overwriteHover }
                                                        onClicked: root.model.askOverwrite(profileRow.profileId)
                                                    }
                                                    SquareButton {
                                                        objectName: "delete-" + profileRow.name
                                                        kind: SquareButtonStyle.Destructive
                                                        text: root.model.deleteTitle
                                                        onClicked: root.model.askDelete(profileRow.profileId)
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // What profiles never touch.
                HairlineBox {
                    objectName: "profilesLeaveAlone"
                    Layout.fillWidth: true
                    padding: 14
                    fill: false
                    raised: false
                    ColumnLayout {
                        width: blocks.width - 28
                        spacing: 6
                        PlateCaption { text: root.model.noteTitle }
                        Text {
                            Layout.fillWidth: true
                            text: root.model.noteText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.callout
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Text {
                        Layout.fillWidth: true
                        text: root.model.footerText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Colors.tertiaryText
                        font.pixelSize: Fonts.caption
                    }
                    SquareButton {
                        objectName: "restoreDefaults"
                        Layout.leftMargin: 12
                        kind: SquareButtonStyle.Link
                        text: root.model.restoreTitle
                        onClicked: root.model.askRestore()
                    }
                }
            }
        }
    }

    // A module cell of the table: the dot, On or Off, the warning of a module the profile cannot
    // turn on, and the underline while it differs from now.
    component ModuleCell: Item {
        id: cellItem
        required property var cell
        required property var differing
        implicitHeight: cellRow.implicitHeight + 3
        Accessible.name: cell.spoken
        RowLayout {
            id: cellRow
            spacing: 6
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: Colors.toneColors[cellItem.cell.dotTone]
                border.width: cellItem.cell.on ? 0 : 1
                border.color: Colors.tertiaryText
            }
            Text {
                text: cellItem.cell.text
                textFormat: Text.PlainText
                color: Colors.toneColors[cellItem.cell.textTone]
                font.pixelSize: Fonts.callout
            }
            SymbolImage {
                visible: cellItem.cell.missing
                name: "exclamationmark.triangle"
                size: 10
                color: Colors.brandAmber
                HoverHandler { id: cellHover }
                ToolTip.visible: cellHover.hovered
                ToolTip.text: cellItem.cell.tip
            }
        }
        Rectangle {
            objectName: "differs-" + cellItem.cell.key
            visible: cellItem.differing.indexOf(cellItem.cell.key) >= 0
            anchors.bottom: parent.bottom
            width: cellRow.width
            height: 2
            color: Colors.tertiaryText
        }
    }

    ConfirmPanel {
        objectName: "profileConfirmation"
        anchors.fill: parent
        visible: root.model.confirming
        destructive: root.model.confirmDestructive
        title: root.model.confirmTitle
        message: root.model.confirmMessage
        confirmTitle: root.model.confirmButton
        cancelTitle: root.model.cancelButton
        onConfirmed: root.model.confirm()
        onCancelled: root.model.cancelConfirmation()
    }
}
