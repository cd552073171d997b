import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Traffic

// The tray panel's content above its footer: the simple panel, or the geek panel with its deck of
// plates and rows (scrolling once it grows past the deck's cap).
ToneFill {
    id: root
    required property var model
    required property var throughputPlate
    required property var interfacesPlate

    objectName: "menuPanel"
    implicitWidth: root.model.panelWidth
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    tone: Tone.Background

    Loader {
        id: loader
        anchors.left: parent.left
        anchors.right: parent.right
        sourceComponent: root.model.geek ? geekPanel : simplePanel
    }

    Component {
        id: simplePanel
        ColumnLayout {
            objectName: "menuSimplePanel"
            spacing: 0
            TrayHeader {
                Layout.fillWidth: true
                Layout.margins: 14
                model: root.model
            }
            TrayPulse {
                visible: !root.model.setupUnfinished
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.bottomMargin: 10
                model: root.model
            }
            TraySetupRow {
                visible: root.model.setupUnfinished
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.bottomMargin: 12
                model: root.model
            }
            Hairline { Layout.fillWidth: true }
            TrayModeRows {
                Layout.fillWidth: true
                model: root.model
            }
            TrayDeviceRows {
                Layout.fillWidth: true
                model: root.model
            }
            TrayInspectorRow {
                Layout.fillWidth: true
                model: root.model.inspectorRow
            }
            Hairline { Layout.fillWidth: true }
            TrayRecent {
                Layout.fillWidth: true
                model: root.model
            }
        }
    }

    Component {
        id: geekPanel
        ColumnLayout {
            objectName: "menuGeekPanel"
            spacing: 0
            TrayHeader {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 14
                Layout.bottomMargin: 10
                model: root.model
            }
            TrayInspectorRow {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                model: root.model.inspectorRow
            }
            Flickable {
                id: deck
                objectName: "menuGeekDeck"
                readonly property bool scrolls: deckContent.implicitHeight > root.model.deckCap
                Layout.fillWidth: true
                Layout.preferredHeight: scrolls ? root.model.deckCap : deckContent.implicitHeight
                contentHeight: deckContent.implicitHeight
                interactive: scrolls
                clip: scrolls
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: deck.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                ColumnLayout {
                    id: deckContent
                    width: deck.width
                    spacing: 0
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        Layout.topMargin: 2
                        Layout.bottomMargin: 10
                        spacing: 8
                        TrayFiguresPlate {
                            visible: !root.model.setupUnfinished
                            Layout.fillWidth: true
                            model: root.model
                        }
                        GeekThroughputPlate {
                            visible: !root.model.setupUnfinished
                            Layout.fillWidth: true
                            model: root.throughputPlate
                        }
                        TraySetupRow {
                            visible: root.model.setupUnfinished
                            Layout.fillWidth: true
                            model: root.model
                        }
                        GeekInterfacesPlate {
                            Layout.fillWidth: true
                            model: root.interfacesPlate
                        }
                    }
                    Hairline { Layout.fillWidth: true }
                    TrayModeRows {
                        Layout.fillWidth: true
                        model: root.model
                    }
                    TrayDeviceRows {
                        Layout.fillWidth: true
                        model: root.model
                    }
                    Hairline { Layout.fillWidth: true }
                    TrayRecent {
                        Layout.fillWidth: true
                        model: root.model
                    }
                }
            }
        }
    }
}
