import QtQuick
import Corvane.Kit
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shell

// The main window's content: its menu bar, then the sidebar beside the selected section, with the
// set-up guide in the section's place while it is presented, or as a card along the top beside the
// section the user picked.
ToneFill {
    id: root
    required property var model

    objectName: "mainWindow"
    implicitWidth: model.defaultWidth
    implicitHeight: model.defaultHeight
    tone: Tone.Background

    // The module catalogue follows the mode, and its Profiles panel leads to the Profiles section
    // (a Geek-mode one), whether or not the Settings section has been made yet.
    Binding {
        target: root.model.modulesCatalog
        property: "geekMode"
        value: root.model.geekMode
    }
    Connections {
        target: root.model.modulesCatalog
        function onOpenProfilesRequested() {
            root.model.openSceneProfiles()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MenuBar {
            objectName: "menuBar"
            Layout.fillWidth: true
            // Drawn in the window's colours, so the bar follows dark mode like the rest.
            background: ToneFill {
                implicitHeight: 26
                tone: Tone.Surface
                ToneFill {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    tone: Tone.Hairline
                }
            }
            delegate: MenuBarItem {
                id: barItem
                contentItem: ToneText {
                    text: barItem.text
                    font.pixelSize: Fonts.callout
                    tone: Tone.Primary
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: barLook.fill
                    InteractionColors { id: barLook; look: InteractionColors.MenuItem; selected: barItem.highlighted }
                }
            }
            Menu {
                objectName: "applicationMenu"
                title: root.model.applicationMenuTitle
                delegate: KeyedMenuItem {}
                background: ToneFill {
                    implicitWidth: 200
                    tone: Tone.Surface
                    border.width: 1
                    outline: Tone.Hairline
                }
                // "Check for Updates…" heads the menu (it has no About item), disabled while a
                // check or an update is under way.
                Action {
                    objectName: "checkForUpdatesAction"
                    text: root.model.updates !== null ? root.model.updates.commandTitle : ""
                    enabled: root.model.updates !== null && root.model.updates.checkNowEnabled
                    onTriggered: root.model.updates.checkNow()
                }
                MenuSeparator { contentItem: ToneFill { implicitWidth: 200; implicitHeight: 1; tone: Tone.Hairline } }
                Action {
                    objectName: "openInspectorAction"
                    text: root.model.openInspectorTitle
                    shortcut: root.model.openInspectorShortcut
                    onTriggered: root.model.openInspector()
                }
                MenuSeparator { contentItem: ToneFill { implicitWidth: 200; implicitHeight: 1; tone: Tone.Hairline } }
                Action {
                    objectName: "quitAction"
                    text: root.model.quitTitle
                    shortcut: root.model.quitShortcut
                    onTriggered: root.model.quit()
                }
            }
            Menu {
                objectName: "viewMenu"
                title: root.model.viewMenu.title
                delegate: KeyedMenuItem {}
                background: ToneFill {
                    implicitWidth: 200
                    tone: Tone.Surface
                    border.width: 1
                    outline: Tone.Hairline
                }
                Instantiator {
                    model: root.model.viewMenu.commands
                    delegate: Action {
                        required property var modelData
                        text: modelData.menuText
                        shortcut: modelData.shortcut
                        onTriggered: root.model.viewMenu.selectSection(modelData.section)
                    }
                    onObjectAdded: (index, object) => viewMenuItems.insertAction(index, object)
                    onObjectRemoved: (index, object) => viewMenuItems.removeAction(object)
                }
                MenuSeparator { contentItem: ToneFill { implicitWidth: 200; implicitHeight: 1; tone: Tone.Hairline } }
                Menu {
                    id: modeMenu
                    objectName: "modePicker"
                    title: root.model.viewMenu.modeTitle
                    enabled: root.model.viewMenu.modePickerEnabled
                    Repeater {
                        model: root.model.viewMenu.modeItems
                        delegate: MenuItem {
                            required property string modelData
                            required property int index
                            text: modelData
                            checkable: true
                            checked: root.model.viewMenu.modeIndex === index
                            onTriggered: root.model.viewMenu.chooseMode(index)
                        }
                    }
                }
                id: viewMenuItems
            }
        }

        // The guide beside the section the user picked, along the window's top, not over it. Like
        // the guide and the sections, made the first time it is shown and kept.
        SectionLoader {
            objectName: "setupGuideCard"
            Layout.fillWidth: true
            Layout.fillHeight: false
            shown: root.model.guideBesideSection
            view: "qrc:/qt/qml/Corvane/Onboarding/SetupGuideCard.qml"
            initial: ({ model: root.model.guide })
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                objectName: "splitView"
                anchors.fill: parent
                spacing: 0

                SidebarView {
                    id: sidebarView
                    Layout.preferredWidth: root.model.sidebarIdealWidth
                    Layout.minimumWidth: root.model.sidebarMinimumWidth
                    Layout.maximumWidth: root.model.sidebarMaximumWidth
                    Layout.fillHeight: true
                    model: root.model.sidebar
                }
                ToneFill {
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    tone: Tone.Hairline
                }
                // Each section is made the first time it is shown and kept from then on; the Data
                // Budget section is made each time it is shown.
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.RulesSection
                    view: "qrc:/qt/qml/Corvane/Rules/RulesView.qml"
                    initial: ({ model: root.model.rules })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.ConnectionsSection
                    view: "qrc:/qt/qml/Corvane/Connections/ConnectionsView.qml"
                    initial: ({ objectName: "connectionsView", model: root.model.connections })
                }
                // Made while shown, so the budget list's editor starts closed each time; named by
                // its file, so its types load only when it is first shown.
                Loader {
                    objectName: "dataBudgetView"
                    readonly property bool shown: root.model.sectionView === MainWindowModel.DataBudgetSection
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: shown
                    onShownChanged: make()
                    Component.onCompleted: make()

                    function make() {
                        if (!shown)
                            source = ""
                        else if (status === Loader.Null)
                            setSource("qrc:/qt/qml/Corvane/Traffic/DataBudgetSectionView.qml",
                                      { model: root.model.dataBudget })
                    }
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.AppsSection
                    view: "qrc:/qt/qml/Corvane/Appsview/AppsView.qml"
                    initial: ({ objectName: "appsView", model: root.model.apps })
                }
                // The Settings section: its pane rail and the selected pane.
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.SettingsSection
                    view: "qrc:/qt/qml/Corvane/Shell/SettingsSection.qml"
                    initial: ({ window: root.model })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.SceneProfilesSection
                    view: "qrc:/qt/qml/Corvane/Modules/SceneProfilesSectionView.qml"
                    initial: ({ model: root.model.sceneProfiles })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.InboundSection
                    view: "qrc:/qt/qml/Corvane/Inbound/InboundSectionView.qml"
                    initial: ({ model: root.model.inbound })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.DNSSection
                    view: "qrc:/qt/qml/Corvane/Dns/DNSSectionView.qml"
                    initial: ({ model: root.model.dns })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.NetworkSection
                    view: "qrc:/qt/qml/Corvane/Lan/NetworkSectionView.qml"
                    initial: ({ model: root.model.network })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.DevicesSection
                    view: "qrc:/qt/qml/Corvane/Devicesview/DevicesView.qml"
                    initial: ({ model: root.model.devices })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.MapSection
                    view: "qrc:/qt/qml/Corvane/Map/MapSectionView.qml"
                    initial: ({ objectName: "mapSection", model: root.model.map })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.OverviewSection
                    view: "qrc:/qt/qml/Corvane/Overview/OverviewView.qml"
                    initial: ({ objectName: "overviewSection", model: root.model.overview })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.InspectorSection
                    view: "qrc:/qt/qml/Corvane/Inspector/Views/InspectorSectionView.qml"
                    initial: ({ objectName: "inspectorSectionView", model: root.model.inspector })
                }
                SectionLoader {
                    shown: root.model.sectionView === MainWindowModel.ProcessGuardSection
                    view: "qrc:/qt/qml/Corvane/Guard/ProcessGuardSectionView.qml"
                    initial: ({ model: root.model.processGuard })
                }
                SectionPlaceholder {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.model.sectionView === MainWindowModel.PlaceholderSection
                    title: root.model.sectionTitle
                    emptyState: root.model.sectionEmptyState
                }
            }

            // The rule editor a connection opens, over the section, while it is open; named by its
            // file, so the editor's types load only when a rule is first edited.
            Loader {
                readonly property var editor: root.model.connectionsEnvironment.editor
                anchors.fill: parent
                onEditorChanged: make()
                Component.onCompleted: make()

                function make() {
                    if (editor === null)
                        source = ""
                    else if (item)
                        item.model = editor
                    else
                        setSource("qrc:/qt/qml/Corvane/Rules/RuleEditorSheet.qml", { model: editor })
                }
            }

            // The set-up guide in the section's place, beside the sidebar, which stays usable:
            // "Skip for now" or Escape leave it, a section's row or key shows that section with
            // the guide as a card beside it.
            SectionLoader {
                objectName: "setupGuide"
                x: sidebarView.width + 1
                width: parent.width - x
                height: parent.height
                focus: true
                shown: root.model.guideInSectionPlace
                view: "qrc:/qt/qml/Corvane/Onboarding/OnboardingView.qml"
                initial: ({ model: root.model.guide })
            }
            Shortcut {
                sequence: "Escape"
                context: Qt.WindowShortcut
                enabled: root.model.guideInSectionPlace
                onActivated: root.model.dismissGuide()
            }
            Shortcut {
                sequences: ["Return", "Enter"]
                context: Qt.WindowShortcut
                enabled: root.model.guideInSectionPlace
                onActivated: root.model.guide.pressDefault()
            }
        }
    }
}
