import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.ComposerEditor
import Corvane.ComposerPanes
import Corvane.ComposerSheets

// The Composer tab: the sidebar beside the request editor over the response area, the one sheet
// slot and the "Composer" alert. The hosted Composer views show one line until they exist.
Rectangle {
    id: root
    required property var model

    objectName: "composerTab"
    color: Colors.brandBackground

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: Rectangle {
            implicitWidth: 1
            implicitHeight: 1
            color: Colors.brandHairline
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
            handle: Rectangle {
                implicitWidth: 1
                implicitHeight: 1
                color: Colors.brandHairline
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
        Overlay.modal: Rectangle { color: Colors.scrim }
        readonly property bool shown: root.model.sheetShown
        onShownChanged: shown ? open() : close()
        onClosed: root.model.closeSheet()
        background: Rectangle {
            color: Colors.brandSurface
            border.width: 1
            border.color: Colors.brandHairline
        }
        contentItem: Loader {
            active: root.model.sheetFrame !== null
            sourceComponent: SheetFrame {
                id: frame
                model: root.model.sheetFrame
                onDone: sheet.close()
                // Made inside the frame, so their bindings end with it, before the tab lets go of
                // their models.
                Component {
                    id: codeSheet
                    CodeExportSheet { model: root.model.sheetContent }
                }
                Component {
                    id: compareSheet
                    CaptureCompareSheet { model: root.model.sheetContent }
                }
                Loader {
                    anchors.fill: parent
                    sourceComponent: {
                        switch (frame.model.content) {
                        case ComposerSheetFrame.Code:
                            return codeSheet
                        case ComposerSheetFrame.Compare:
                            return compareSheet
                        default:
                            return pendingSheet
                        }
                    }
                }
            }
        }
        Component {
            id: pendingSheet
            InspectorTabPlaceholder {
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
