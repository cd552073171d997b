import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Views
import Corvane.Inspector.Detail
import Corvane.Inspector.Requests

// The Requests tab: the sidebar beside a column of the banner, the filter bar, the request table
// over the session detail, and the status bar; its toolbar row on top unless the window shows
// RequestsToolbar in its own.
ToneFill {
    id: root
    required property RequestsWorkspaceModel model
    property bool showsToolbar: true

    objectName: "requestsWorkspace"
    tone: Tone.Background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToneFill {
            visible: root.showsToolbar
            Layout.fillWidth: true
            implicitHeight: 40
            tone: Tone.Surface
            RequestsToolbar {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.left: parent.left
                model: root.model
            }
            Hairline {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }
        }

        SplitView {
            id: columns
            objectName: "requestsColumns"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal
            handle: ToneFill {
                implicitWidth: 1
                tone: Tone.Hairline
            }

            InspectorSidebar {
                SplitView.minimumWidth: 190
                SplitView.preferredWidth: 220
                SplitView.maximumWidth: 300
                model: root.model
            }

            ColumnLayout {
                SplitView.fillWidth: true
                spacing: 0

                EdgeBanner {
                    objectName: "requestsBanner"
                    visible: root.model.texts.bannerKind !== 0
                    Layout.fillWidth: true
                    tone: root.model.texts.bannerTone
                    symbol: root.model.texts.bannerSymbol
                    text: root.model.texts.bannerText
                }
                InspectorFilterBar {
                    id: filterBar
                    Layout.fillWidth: true
                    model: root.model
                    focusAfterEscape: table
                }
                Hairline { Layout.fillWidth: true }

                SplitView {
                    objectName: "requestsRows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    orientation: Qt.Vertical
                    handle: ToneFill {
                        implicitHeight: 1
                        tone: Tone.Hairline
                    }
                    InspectorTable {
                        id: table
                        SplitView.minimumHeight: 160
                        SplitView.preferredHeight: 380
                        SplitView.fillHeight: true
                        model: root.model
                    }
                    InspectorDetail {
                        objectName: "requestsDetail"
                        SplitView.minimumHeight: 180
                        SplitView.preferredHeight: 320
                        model: root.model.detail
                    }
                }
                Hairline { Layout.fillWidth: true }
                InspectorStatusBar {
                    Layout.fillWidth: true
                    model: root.model
                }
            }
        }
    }

    Popup {
        id: sheetDialog
        objectName: "requestsSetupDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 660
        height: 600
        padding: 0
        modal: true
        focus: true
        visible: root.model.setupSheet !== null
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.model.setupSheet !== null) root.model.closeSetup()
        background: ToneFill {
            tone: Tone.Surface
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: Loader {
            active: root.model.setupSheet !== null
            sourceComponent: InspectorSetupSheet {
                model: root.model.setupSheet
            }
        }
    }
}
