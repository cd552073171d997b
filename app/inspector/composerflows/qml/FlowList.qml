import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane.Kit

// The Flows tab's narrow column: New flow and Import, then one row per flow with its newest run's
// result square, its name and steps, and a spinner while it runs; a row's menu exports or deletes.
ToneFill {
    id: root
    required property var model

    objectName: "flowList"
    tone: Tone.Raised

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 6
            SquareButton {
                objectName: "listNewFlowButton"
                Layout.fillWidth: true
                kind: SquareButtonStyle.Primary
                text: root.model.newFlowTitle
                onClicked: root.model.newFlow()
            }
            SquareButton {
                objectName: "importFlowButton"
                kind: SquareButtonStyle.Normal
                text: root.model.importTitle
                ToolTip.visible: importHover.hovered
                ToolTip.text: root.model.importHelp
                HoverHandler { id: importHover }
                onClicked: importDialog.open()
            }
        }

        ListView {
            id: list
            objectName: "flowRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.model.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            header: ToneText {
                objectName: "flowsSectionLabel"
                leftPadding: 14
                topPadding: 6
                bottomPadding: 6
                text: root.model.sectionTitle
                textFormat: Text.PlainText
                font.pixelSize: Fonts.footnote
                font.weight: Font.Medium
                font.letterSpacing: 0.5
                tone: Tone.Secondary
            }
            delegate: Rectangle {
                id: row
                required property var model
                required property int index
                objectName: "flowRow" + index
                width: ListView.view.width
                height: rowContent.implicitHeight + 10
                color: rowLook.fill
                InteractionColors { id: rowLook; look: InteractionColors.Row; selected: row.model.selected }
                Accessible.role: Accessible.ListItem
                Accessible.name: row.model.name + ", " + row.model.subtitle
                Accessible.selected: row.model.selected

                RowLayout {
                    id: rowContent
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    ToneFill {
                        objectName: "flowResult"
                        implicitWidth: 6
                        implicitHeight: 6
                        tone: row.model.resultTone
                        opacity: row.model.resultOpacity
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        ToneText {
                            objectName: "flowName"
                            Layout.fillWidth: true
                            text: row.model.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Fonts.body
                            tone: Tone.Primary
                        }
                        ToneText {
                            objectName: "flowSubtitle"
                            Layout.fillWidth: true
                            text: row.model.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            tone: Tone.Secondary
                        }
                    }
                    BusyIndicator {
                        objectName: "flowRunning"
                        visible: row.model.running
                        running: row.model.running
                        padding: 1
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        root.model.select(row.model.key)
                        if (mouse.button === Qt.RightButton) rowMenu.popup()
                    }
                }
                Menu {
                    id: rowMenu
                    MenuItem {
                        text: root.model.exportTitle
                        onTriggered: {
                            exportDialog.flowKey = row.model.key
                            exportDialog.selectedFile = root.model.proposedFileName(row.model.key)
                            exportDialog.open()
                        }
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: root.model.deleteTitle
                        onTriggered: root.model.deleteFlow(row.model.key)
                    }
                }
            }
        }
    }

    FileDialog {
        id: importDialog
        fileMode: FileDialog.OpenFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: root.model.importFile(selectedFile)
    }
    FileDialog {
        id: exportDialog
        property string flowKey
        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON (*.json)"]
        onAccepted: root.model.exportFile(flowKey, selectedFile)
    }
    MessageDialog {
        visible: root.model.writeError.length > 0
        text: root.model.writeError
        buttons: MessageDialog.Ok
        onAccepted: root.model.dismissWriteError()
        onRejected: root.model.dismissWriteError()
    }
}
