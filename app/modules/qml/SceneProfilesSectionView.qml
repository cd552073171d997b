import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The Profiles section: what is in effect now (with an offer to save a custom setup), the table of
// saved profiles with the marks of what differs from now, a row's details when opened, the save
// form and the confirmations.
Rectangle {
    id: root
    required property SceneProfilesSectionModel model

    objectName: "sceneProfilesSection"
    color: Colors.brandBackground
    // The table's columns: the name takes what the five value columns and the switch leave.
    readonly property real valueColumnWidth: Math.max(58, Math.min(110, (width - 48 - 28 - 100 - 90 - 48) / 5.5))
    function columnWidth(key) {
        return valueColumnWidth * root.model.columnWeight(key)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: root.model.title
                textFormat: Text.PlainText
                color: Colors.text
                font.pixelSize: Fonts.display
                font.weight: Font.DemiBold
            }
            SquareButton {
                objectName: "restoreDefaults"
                kind: SquareButtonStyle.Normal
                text: root.model.restoreTitle
                onClicked: root.model.askRestore()
            }
        }

        // In effect now.
        HairlineBox {
            objectName: "nowPanel"
            Layout.fillWidth: true
            padding: 16
            fill: true
            raised: true
            RowLayout {
                width: parent.width
                spacing: 14
                Rectangle {
                    width: 44
                    height: 44
                    color: "transparent"
                    border.width: 1
                    border.color: Colors.brandHairline
                    SymbolImage {
                        anchors.centerIn: parent
                        name: root.model.nowSymbol
                        size: 24
                        color: Colors.toneColors[root.model.nowTone]
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    CapLabel { text: root.model.nowHeading }
                    Text {
                        objectName: "nowTitle"
                        text: root.model.nowTitle
                        textFormat: Text.PlainText
                        color: Colors.text
                        font.pixelSize: Fonts.headline
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "nowSummary"
                        Layout.fillWidth: true
                        text: root.model.nowSummary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.body
                    }
                    Text {
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: root.model.nowNote
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Colors.tertiaryText
                        font.pixelSize: Fonts.caption
                    }
                }
                SquareButton {
                    objectName: "saveOffer"
                    visible: root.model.nowCustom
                    kind: SquareButtonStyle.Primary
                    text: root.model.saveOffer
                    onClicked: root.model.openSave()
                }
            }
        }

        // The table.
        HairlineBox {
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 0
            fill: true
            raised: false
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                RowLayout {
                    id: header
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.preferredHeight: 32
                    spacing: 8
                    // The titles in a Row (a Repeater straight in a layout can crash Qt 6.4): the
                    // first takes what the fixed columns leave, never under 100.
                    Row {
                        // Placed at once: the window may take its size from this before the first frame.
                        Component.onCompleted: forceLayout()
                        id: titles
                        readonly property real fixedWidth: {
                            let sum = 0
                            for (let i = 1; i < root.model.columnTitles.length; ++i) sum += root.columnWidth(root.model.columnKeys[i]) + spacing
                            return sum
                        }
                        Layout.fillWidth: true
                        Layout.preferredWidth: 100 + fixedWidth
                        Layout.minimumWidth: 100 + fixedWidth
                        spacing: 8
                        Repeater {
                            model: root.model.columnTitles
                            delegate: Text {
                                required property string modelData
                                required property int index
                                readonly property real columnWidth: root.columnWidth(root.model.columnKeys[index])
                                // Whole-pixel edges, as the layout engine placed them.
                                width: {
                                    if (index === 0) return Math.round(Math.max(100, titles.width - titles.fixedWidth))
                                    let start = Math.max(100, titles.width - titles.fixedWidth) + titles.spacing
                                    for (let i = 1; i < index; ++i) start += root.columnWidth(root.model.columnKeys[i]) + titles.spacing
                                    return Math.round(start + columnWidth) - Math.round(start)
                                }
                                y: (titles.height - height) / 2
                                text: modelData
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Colors.secondaryText
                                font.pixelSize: Fonts.caption
                            }
                        }
                    }
                    Item { Layout.preferredWidth: 90; Layout.minimumWidth: 90 }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Colors.brandHairline }
                Text {
                    visible: table.count === 0
                    Layout.margins: 16
                    text: root.model.emptyText
                    textFormat: Text.PlainText
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.body
                }
                ListView {
                    id: table
                    objectName: "profileTable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.model.rows
                    delegate: Column {
                        id: profileRow
                        required property string profileId
                        required property string name
                        required property string symbol
                        required property string stance
                        required property bool blocklist
                        required property bool inbound
                        required property bool dataBudget
                        required property string prompt
                        required property var differing
                        required property bool inEffect
                        required property int fill
                        required property int symbolTone
                        required property bool expanded
                        required property string summary
                        required property var changes
                        required property string missing
                        objectName: "profileRow-" + name
                        width: table.width

                        Rectangle {
                            width: parent.width
                            height: 44
                            color: Colors.toneColors[profileRow.fill]
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.model.toggleExpanded(profileRow.profileId)
                            }
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                spacing: 8
                                RowLayout {
                                    Layout.preferredWidth: 100
                                    Layout.minimumWidth: 100
                                    Layout.fillWidth: true
                                    spacing: 8
                                    SymbolImage {
                                        name: profileRow.symbol
                                        size: 18
                                        color: Colors.toneColors[profileRow.symbolTone]
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: profileRow.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Colors.text
                                        font.pixelSize: Fonts.callout
                                        font.weight: Font.Medium
                                    }
                                }
                                // The cells in a Row: a Repeater straight in a layout can crash Qt 6.4.
                                Row {
                                    // Placed at once: the window may take its size from this before the first frame.
                                    Component.onCompleted: forceLayout()
                                    id: cells
                                    readonly property var keys: ["stance", "blocklist", "inbound", "dataBudget", "prompt"]
                                    spacing: 8
                                    Repeater {
                                        model: [
                                            { key: "stance", text: profileRow.stance },
                                            { key: "blocklist", text: profileRow.blocklist ? root.model.onWord : root.model.offWord },
                                            { key: "inbound", text: profileRow.inbound ? root.model.onWord : root.model.offWord },
                                            { key: "dataBudget", text: profileRow.dataBudget ? root.model.onWord : root.model.offWord },
                                            { key: "prompt", text: profileRow.prompt }
                                        ]
                                        delegate: RowLayout {
                                            required property var modelData
                                            required property int index
                                            // Whole-pixel edges, as the layout engine placed them.
                                            width: {
                                                let start = cells.x
                                                for (let i = 0; i < index; ++i) start += root.columnWidth(cells.keys[i]) + cells.spacing
                                                return Math.round(start + root.columnWidth(modelData.key)) - Math.round(start)
                                            }
                                            y: (cells.height - height) / 2
                                            spacing: 4
                                            Rectangle {
                                                objectName: "differs-" + modelData.key
                                                width: 5
                                                height: 5
                                                radius: 2.5
                                                color: Colors.brandAmber
                                                opacity: profileRow.differing.indexOf(modelData.key) >= 0 ? 1 : 0
                                            }
                                            Text {
                                                Layout.fillWidth: true
                                                Layout.preferredWidth: 10
                                                text: modelData.text
                                                textFormat: Text.PlainText
                                                elide: Text.ElideRight
                                                color: Colors.text
                                                font.pixelSize: Fonts.caption
                                            }
                                        }
                                    }
                                }
                                Item {
                                    Layout.preferredWidth: 90
                                    Layout.minimumWidth: 90
                                    implicitHeight: switchButton.implicitHeight
                                    SquareButton {
                                        id: switchButton
                                        objectName: "switchTo-" + profileRow.name
                                        anchors.right: parent.right
                                        visible: !profileRow.inEffect
                                        kind: SquareButtonStyle.Normal
                                        text: root.model.switchTitle
                                        onClicked: root.model.apply(profileRow.profileId)
                                    }
                                    Text {
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: profileRow.inEffect
                                        text: root.model.inEffectTitle
                                        // On the selection's fill: the accent would vanish into it in dark.
                                        color: Colors.text
                                        font.pixelSize: Fonts.caption
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                        }
                        // The row's details.
                        Rectangle {
                            objectName: "profileDetails"
                            visible: profileRow.expanded
                            width: parent.width
                            height: visible ? details.implicitHeight + 24 : 0
                            color: Colors.brandWell
                            ColumnLayout {
                                id: details
                                x: 44
                                y: 12
                                width: parent.width - 58
                                spacing: 6
                                Text {
                                    Layout.fillWidth: true
                                    text: profileRow.summary
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Colors.text
                                    font.pixelSize: Fonts.body
                                }
                                Column {
                                    // Placed at once: the window may take its size from this before the first frame.
                                    Component.onCompleted: forceLayout()
                                    id: changeRows
                                    Layout.fillWidth: true
                                    // A Column: a Repeater straight in a layout can crash Qt 6.4.
                                    visible: changeRowsItems.count > 0
                                    spacing: 6
                                    Repeater {
                                        id: changeRowsItems
                                        model: profileRow.changes
                                        delegate: Text {
                                            required property string modelData
                                            width: changeRows.width > 0 ? changeRows.width : implicitWidth
                                            text: "\u2022 " + modelData
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            color: Colors.secondaryText
                                            font.pixelSize: Fonts.caption
                                        }
                                    }
                                }
                                Text {
                                    visible: profileRow.missing.length > 0
                                    Layout.fillWidth: true
                                    text: profileRow.missing
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Colors.brandAmber
                                    font.pixelSize: Fonts.caption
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
                                        text: root.model.overwriteTitle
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
                        Rectangle { width: parent.width; height: 1; color: Colors.brandHairline }
                    }
                }
            }
        }
    }

    // The save form.
    Rectangle {
        objectName: "saveForm"
        anchors.fill: parent
        visible: root.model.saving
        color: Colors.scrim
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 460)
            height: form.implicitHeight + 40
            color: Colors.brandElevated
            border.width: 1
            border.color: Colors.brandHairline
            ColumnLayout {
                id: form
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 10
                Text {
                    text: root.model.saveFormTitle
                    textFormat: Text.PlainText
                    color: Colors.text
                    font.pixelSize: Fonts.headline
                    font.weight: Font.DemiBold
                }
                TextField {
                    objectName: "saveName"
                    Layout.fillWidth: true
                    placeholderText: root.model.savePlaceholder
                    text: root.model.saveName
                    font.pixelSize: Fonts.callout
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 5
                    bottomPadding: 5
                    color: Colors.text
                    background: Rectangle {
                        color: Colors.brandElevated
                        border.width: 1
                        border.color: Colors.brandHairline
                    }
                    onTextEdited: root.model.saveName = text
                    onAccepted: root.model.save()
                }
                ProfileSymbolPicker {
                    objectName: "saveSymbols"
                    choices: root.model.symbolChoices
                    selection: root.model.saveSymbol
                    label: root.model.symbolLabel
                    onPicked: (symbol) => root.model.saveSymbol = symbol
                }
                Text {
                    Layout.fillWidth: true
                    text: root.model.saveFormNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.caption
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 8
                    SquareButton {
                        objectName: "saveCancel"
                        kind: SquareButtonStyle.Normal
                        text: root.model.cancelButton
                        onClicked: root.model.cancelSave()
                    }
                    SquareButton {
                        objectName: "saveConfirm"
                        kind: SquareButtonStyle.Primary
                        text: root.model.saveTitle
                        onClicked: root.model.save()
                    }
                }
            }
        }
    }

    ConfirmPanel {
        objectName: "profileConfirmation"
        anchors.fill: parent
        visible: root.model.confirming
        title: root.model.confirmTitle
        message: root.model.confirmMessage
        confirmTitle: root.model.confirmButton
        cancelTitle: root.model.cancelButton
        onConfirmed: root.model.confirm()
        onCancelled: root.model.cancelConfirmation()
    }
}
