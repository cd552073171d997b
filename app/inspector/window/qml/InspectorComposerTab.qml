import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composereditor
import Corvane.Inspector.Composerpanes
import Corvane.Inspector.Composersheets

// The Composer tab: the sidebar beside the request editor over the response area, the one sheet
// slot (each sheet in its frame, built afresh at each opening) and the "Composer" alert.
ToneFill {
    id: root
    required property var model

    objectName: "composerTab"
    tone: Tone.Background

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: ToneFill {
            implicitWidth: 1
            implicitHeight: 1
            tone: Tone.Hairline
        }
        ComposerSidebar {
            SplitView.minimumWidth: 220
            SplitView.preferredWidth: 260
            SplitView.maximumWidth: 380
            model: root.model.sidebar
        }
        SplitView {
            SplitView.minimumWidth: 560
            SplitView.fillWidth: true
            orientation: Qt.Vertical
            handle: ToneFill {
                implicitWidth: 1
                implicitHeight: 1
                tone: Tone.Hairline
            }
            ComposerRequestEditor {
                SplitView.minimumHeight: 280
                SplitView.preferredHeight: 420
                model: root.model.editor
                variablesPanel: Component {
                    ComposerVariablesPanel {
                        model: root.model.variablesPanel
                    }
                }
            }
            ComposerResponseArea {
                SplitView.minimumHeight: 200
                SplitView.preferredHeight: 340
                SplitView.fillHeight: true
                model: root.model.responseArea
            }
        }
    }

    Dialog {
        id: sheet
        objectName: "composerSheet"
        modal: true
        anchors.centerIn: Overlay.overlay
        padding: 0
        // The sheet's own frame takes Escape, as its "Done" does.
        closePolicy: Popup.NoAutoClose
        Overlay.modal: ToneFill { tone: Tone.Scrim }
        readonly property bool shown: root.model.sheetShown
        onShownChanged: shown ? open() : close()
        onClosed: root.model.closeSheet()
        background: ToneFill {
            tone: Tone.Surface
            border.width: 1
            outline: Tone.Hairline
        }
        // Each opening builds the sheet afresh, its models handed in once (never a binding), so
        // a view on its way out never reads the next sheet's models.
        contentItem: Item {
            id: sheetHolder
            property var shown: null
            implicitWidth: shown ? shown.width : 0
            implicitHeight: shown ? shown.height : 0
            function contentFor(kind) {
                switch (kind) {
                case ComposerSheetFrame.Import:
                    return importSheet
                case ComposerSheetFrame.Environments:
                    return environmentsSheet
                case ComposerSheetFrame.CollectionVariables:
                    return variablesSheet
                case ComposerSheetFrame.Code:
                    return codeSheet
                case ComposerSheetFrame.Compare:
                    return compareSheet
                default:
                    return pendingSheet
                }
            }
            function refresh() {
                if (shown) shown.destroy()
                shown = null
                const frame = root.model.sheetFrame
                if (!frame) return
                const made = frameView.createObject(sheetHolder, {model: frame})
                contentFor(frame.content).createObject(made.body, {model: root.model.sheetContent})
                shown = made
            }
            Component.onCompleted: refresh()
        }
        Connections {
            target: root.model
            function onSheetChanged() { sheetHolder.refresh() }
        }
        Component {
            id: frameView
            SheetFrame {
                onDone: sheet.close()
            }
        }
        Component {
            id: importSheet
            ComposerImportSheet {
                anchors.fill: parent
            }
        }
        Component {
            id: environmentsSheet
            ComposerEnvironmentsSheet {
                anchors.fill: parent
            }
        }
        Component {
            id: variablesSheet
            CollectionVariablesSheet {
                anchors.fill: parent
            }
        }
        Component {
            id: codeSheet
            CodeExportSheet {
                anchors.fill: parent
            }
        }
        Component {
            id: compareSheet
            CaptureCompareSheet {
                anchors.fill: parent
            }
        }
        Component {
            id: pendingSheet
            InspectorTabPlaceholder {
                // Handed in like the sheets' models, and unused.
                property var model: null
                anchors.fill: parent
                color: "transparent"
                line: root.model.pendingLine
            }
        }
    }

    InspectorAlert {
        objectName: "composerAlert"
        shown: root.model.alertShown
        heading: root.model.alertTitle
        message: root.model.alertMessage
        buttonTitle: root.model.alertButton
        onDismissed: root.model.dismissAlert()
    }
}
