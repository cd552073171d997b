import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Data
import Corvane.Inspector.Composerkit

// One flow: its name and summary, the environment, "Continue after a failed step", Export and Run
// flow (Stop while it runs); the numbered steps with their state and checks, each opening its
// step detail; "Add step"; and at the right the history of runs, one picked to show.
ToneFill {
    id: root
    required property var model

    objectName: "flowEditor"
    tone: Tone.Background

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.model.runEnabled
        onActivated: root.model.run()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    TextField {
                        objectName: "flowNameField"
                        Layout.maximumWidth: 360
                        implicitWidth: Math.max(120, contentWidth + 16)
                        placeholderText: root.model.namePlaceholder
                        text: root.model.name
                        font.pixelSize: Fonts.largeTitle
                        font.weight: Font.Medium
                        color: primaryInk.color
                        background: Item {}
                        onTextEdited: root.model.name = text
                    }
                    ToneText {
                        objectName: "flowSummary"
                        Layout.fillWidth: true
                        text: root.model.summary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ToneText {
                        text: root.model.environmentTitle
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.body
                        tone: Tone.Primary
                    }
                    ComboBox {
                        id: environmentPicker
                        objectName: "flowEnvironment"
                        Layout.preferredWidth: 240
                        implicitHeight: 24
                        model: root.model.environmentOptions
                        currentIndex: root.model.environmentIndex
                        font.pixelSize: Fonts.body
                        onActivated: (index) => root.model.environmentIndex = index
                        background: ToneFill {
                            tone: Tone.Surface
                            border.width: 1
                            outline: Tone.Hairline
                        }
                        contentItem: ToneText {
                            leftPadding: 8
                            rightPadding: 20
                            text: environmentPicker.displayText
                            textFormat: Text.PlainText
                            font.pixelSize: Fonts.body
                            tone: Tone.Primary
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        indicator: ToneSymbol {
                            x: environmentPicker.width - width - 8
                            y: (environmentPicker.height - height) / 2
                            name: "chevron.down"
                            size: 9
                            tone: Tone.Secondary
                        }
                    }
                    // The Composer's checkbox, readable in both looks.
                    Row {
                        spacing: 6
                        ComposerCheckBox {
                            anchors.verticalCenter: parent.verticalCenter
                            objectName: "continueOnFailure"
                            checked: root.model.continueOnFailure
                            label: root.model.continueTitle
                            onToggled: (on) => root.model.continueOnFailure = on
                        }
                        ToneText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.continueTitle
                            textFormat: Text.PlainText
                            font.pixelSize: Fonts.body
                            tone: Tone.Primary
                        }
                    }
                    Item { Layout.fillWidth: true }
                    SquareButton {
                        objectName: "exportFlowButton"
                        kind: SquareButtonStyle.Normal
                        text: root.model.exportTitle
                        onClicked: {
                            exportDialog.selectedFile = root.model.proposedFileName()
                            exportDialog.open()
                        }
                    }
                    SquareButton {
                        objectName: "stopFlowButton"
                        visible: root.model.running
                        kind: SquareButtonStyle.Normal
                        text: root.model.stopTitle
                        onClicked: root.model.stop()
                    }
                    SquareButton {
                        objectName: "runFlowButton"
                        visible: !root.model.running
                        enabled: root.model.runEnabled
                        kind: SquareButtonStyle.Primary
                        text: root.model.runTitle
                        ToolTip.visible: runHover.hovered
                        ToolTip.text: root.model.runHelp
                        HoverHandler { id: runHover }
                        onClicked: root.model.run()
                    }
                }
            }

            ListView {
                id: steps
                objectName: "flowSteps"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 0
                model: root.model.steps
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: Item {
                    id: step
                    required property var model
                    required property int index
                    objectName: "flowStep" + index
                    width: ListView.view.width
                    height: card.implicitHeight + 14

                    ToneFill {
                        objectName: "stepTile"
                        x: 16
                        y: 0
                        width: 28
                        height: 28
                        tone: step.model.tileTone
                        opacity: step.model.tileOpacity
                    }
                    Text {
                        x: 16
                        width: 28
                        height: 28
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: step.model.number
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                        color: "white"
                    }
                    ToneFill {
                        x: 29
                        y: 28
                        width: 2
                        height: step.height - 28
                        tone: Tone.Selection
                        opacity: step.model.lineVisible ? 1 : 0
                    }

                    ToneFill {
                        id: card
                        x: 62
                        width: step.width - 62 - 16
                        implicitHeight: cardContent.implicitHeight + 20
                        tone: Tone.Surface
                        border.width: 1
                        outline: Tone.Hairline

                        ColumnLayout {
                            id: cardContent
                            x: 10
                            y: 10
                            width: card.width - 20
                            spacing: 6
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                MethodBadge {
                                    objectName: "stepBadge"
                                    Layout.preferredWidth: 40
                                    Layout.alignment: Qt.AlignTop
                                    badgeWidth: 40
                                    badge: step.model.badge
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    ToneText {
                                        objectName: "stepName"
                                        Layout.fillWidth: true
                                        text: step.model.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: Fonts.body
                                        font.weight: Font.Medium
                                        tone: Tone.Primary
                                    }
                                    ToneText {
                                        objectName: "stepUrl"
                                        Layout.fillWidth: true
                                        text: step.model.url
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        font.family: Fonts.monospace
                                        font.pixelSize: Fonts.body
                                        tone: Tone.Secondary
                                    }
                                }
                                BusyIndicator {
                                    objectName: "stepProgress"
                                    visible: step.model.progress
                                    running: step.model.progress
                                    padding: 1
                                    Layout.preferredWidth: 18
                                    Layout.preferredHeight: 18
                                }
                                InspectorStatusChip {
                                    visible: step.model.chip.length > 0
                                    text: step.model.chip
                                    tone: step.model.chipTone
                                }
                                ToneText {
                                    objectName: "stepDuration"
                                    Layout.preferredWidth: 60
                                    horizontalAlignment: Text.AlignRight
                                    text: step.model.duration
                                    textFormat: Text.PlainText
                                    font.pixelSize: Fonts.body
                                    tone: Tone.Secondary
                                }
                                ToolButton {
                                    objectName: "stepMenuButton"
                                    implicitWidth: 24
                                    enabled: !root.model.running
                                    text: "\u2026"
                                    palette.buttonText: secondaryInk.color
                                    onClicked: stepMenu.popup()
                                    Menu {
                                        id: stepMenu
                                        MenuItem {
                                            visible: step.model.canOpen
                                            height: visible ? implicitHeight : 0
                                            text: root.model.openTitle
                                            onTriggered: root.model.openInComposer(step.model.key)
                                        }
                                        MenuItem {
                                            text: root.model.moveUpTitle
                                            enabled: step.model.canMoveUp
                                            onTriggered: root.model.moveUp(step.model.key)
                                        }
                                        MenuItem {
                                            text: root.model.moveDownTitle
                                            enabled: step.model.canMoveDown
                                            onTriggered: root.model.moveDown(step.model.key)
                                        }
                                        MenuSeparator {}
                                        MenuItem {
                                            text: root.model.removeTitle
                                            onTriggered: root.model.removeStep(step.model.key)
                                        }
                                    }
                                }
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                ToneText {
                                    objectName: "stepChecks"
                                    Layout.maximumWidth: cardContent.width * 0.6
                                    text: step.model.checksLine
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Fonts.body
                                    tone: Tone.Secondary
                                }
                                ToneText {
                                    objectName: "stepExtractions"
                                    visible: step.model.extractions.length > 0
                                    Layout.maximumWidth: cardContent.width * 0.3
                                    text: step.model.extractions
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: Fonts.monospace
                                    font.pixelSize: Fonts.body
                                    tone: Tone.Secondary
                                }
                                Item { Layout.fillWidth: true }
                                SquareButton {
                                    objectName: "stepMoreButton"
                                    kind: SquareButtonStyle.Link
                                    text: step.model.moreTitle
                                    onClicked: root.model.toggleExpanded(step.model.key)
                                }
                            }
                            ToneText {
                                objectName: "stepError"
                                visible: step.model.error.length > 0
                                Layout.fillWidth: true
                                text: step.model.error
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Fonts.body
                                tone: Tone.Red
                            }
                            Loader {
                                Layout.fillWidth: true
                                active: step.model.expanded && step.model.detail !== null
                                visible: active
                                sourceComponent: StepDetail { model: step.model.detail }
                            }
                        }
                    }
                }
                footer: Item {
                    width: ListView.view.width
                    height: addStep.implicitHeight + 24
                    SquareMenu {
                        id: addStep
                        objectName: "addStepMenu"
                        x: 62
                        y: 4
                        enabled: root.model.addStepEnabled
                        title: root.model.addStepTitle
                        tone: Tone.Primary
                        Instantiator {
                            model: root.model.addStepItems
                            delegate: MenuItem {
                                required property var modelData
                                text: modelData.title
                                enabled: modelData.enabled
                                font.weight: modelData.header ? Font.DemiBold : Font.Normal
                                onTriggered: root.model.addStep(modelData.key)
                            }
                            onObjectAdded: (index, object) => addStep.popup.insertItem(index, object)
                            onObjectRemoved: (index, object) => addStep.popup.removeItem(object)
                        }
                    }
                }
            }
        }

        ToneFill {
            Layout.fillHeight: true
            implicitWidth: 1
            tone: Tone.Hairline
        }

        ToneFill {
            objectName: "flowRuns"
            Layout.fillHeight: true
            Layout.preferredWidth: 260
            tone: Tone.Raised
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                ToneText {
                    text: root.model.runsTitle
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.footnote
                    font.weight: Font.Medium
                    font.letterSpacing: 0.5
                    tone: Tone.Secondary
                }
                ToneText {
                    objectName: "runsEmpty"
                    visible: !root.model.hasRuns
                    Layout.fillWidth: true
                    text: root.model.runsEmptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
                ListView {
                    objectName: "runRows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: root.model.runs
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    delegate: Rectangle {
                        id: runRow
                        required property var model
                        required property int index
                        objectName: "runRow" + index
                        width: ListView.view.width
                        height: runContent.implicitHeight + 10
                        color: runLook.fill
                        InteractionColors { id: runLook; look: InteractionColors.Row; selected: runRow.model.highlighted }
                        RowLayout {
                            id: runContent
                            x: 8
                            width: parent.width - 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            ToneSymbol {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 2
                                name: runRow.model.symbol
                                size: 10
                                tone: runRow.model.tone
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                ToneText {
                                    Layout.fillWidth: true
                                    text: runRow.model.date
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Fonts.body
                                    tone: Tone.Primary
                                }
                                ToneText {
                                    objectName: "runDetail"
                                    Layout.fillWidth: true
                                    text: runRow.model.detail
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: Fonts.footnote
                                    tone: Tone.Secondary
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.model.pickRun(runRow.model.key)
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: exportDialog
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: root.model.exportFile(selectedFile)
    }
    MessageDialog {
        visible: root.model.writeError.length > 0
        text: root.model.writeError
        buttons: MessageDialog.Ok
        onAccepted: root.model.dismissWriteError()
        onRejected: root.model.dismissWriteError()
    }

    ToneColor { id: primaryInk; tone: Tone.Primary }
    ToneColor { id: secondaryInk; tone: Tone.Secondary }
}
