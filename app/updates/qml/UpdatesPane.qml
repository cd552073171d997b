import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules
import Corvane.Updates

// The Updates pane of Settings: the automatic switches (locked when an organisation forces them),
// the running version, the last check with "Check Now", the update source in geek mode, and the
// notice about the update lock. When the package manager provides Corvane, the pane says so.
ColumnLayout {
    id: pane
    required property UpdatesPaneModel model

    objectName: "updatesPane"
    spacing: 16

    PaneTitle {
        title: pane.model.title
    }

    SettingsGroup {
        title: ""
        footer: ""

        SettingsRow {
            objectName: "updatesPackageManagedRow"
            visible: pane.model.packageManaged
            label: pane.model.packageManagedLabel
            help: pane.model.packageManagedHelp
        }
        ManagedLock {
            visible: !pane.model.packageManaged
            Layout.fillWidth: true
            locked: pane.model.checksLocked
            caption: pane.model.managedCaption
            SettingsSwitchRow {
                objectName: "updatesChecksRow"
                width: parent.width
                title: pane.model.checksLabel
                help: ""
                isOn: pane.model.checksOn
                tone: Tone.Accent
                onToggled: on => pane.model.setAutomaticChecks(on)
            }
        }
        ManagedLock {
            visible: !pane.model.packageManaged
            Layout.fillWidth: true
            locked: pane.model.downloadsLocked
            caption: pane.model.managedCaption
            SettingsSwitchRow {
                objectName: "updatesDownloadsRow"
                width: parent.width
                enabled: pane.model.downloadsEnabled
                title: pane.model.downloadsLabel
                help: ""
                isOn: pane.model.downloadsOn
                tone: Tone.Accent
                onToggled: on => pane.model.setAutomaticDownloads(on)
            }
        }
        SettingsRow {
            objectName: "updatesVersionRow"
            label: pane.model.versionLabel
            help: ""
            ToneText {
                objectName: "updatesVersionText"
                text: pane.model.versionText
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.family: Fonts.monospace
                font.pixelSize: Fonts.body
            }
        }
        SettingsRow {
            objectName: "updatesLastCheckedRow"
            visible: !pane.model.packageManaged
            label: pane.model.lastCheckedLabel
            help: pane.model.lastCheckedHelp
            SquareButton {
                objectName: "updatesCheckNowButton"
                text: pane.model.checkNowTitle
                kind: SquareButtonStyle.Normal
                enabled: pane.model.checkNowEnabled
                onClicked: pane.model.checkNow()
            }
        }
        SettingsRow {
            objectName: "updatesSourceRow"
            visible: pane.model.showSource
            label: pane.model.sourceLabel
            help: pane.model.sourceHelp
            Column {
                spacing: 1
                ToneText {
                    anchors.right: parent.right
                    text: pane.model.sourcePrimary
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.caption
                }
                ToneText {
                    anchors.right: parent.right
                    text: pane.model.sourceFallback
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.family: Fonts.monospace
                    font.pixelSize: Fonts.caption
                }
            }
        }
    }

    ColumnLayout {
        objectName: "updatesNotice"
        Layout.fillWidth: true
        Layout.maximumWidth: 560
        spacing: 6
        ToneText {
            objectName: "updatesLockNotice"
            visible: text.length > 0
            Layout.fillWidth: true
            text: pane.model.lockNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
        ToneText {
            objectName: "updatesSourceNotice"
            Layout.fillWidth: true
            text: pane.model.sourceNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
    }
}
