import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// The Updates pane: the updater's own settings where the build has an updater (`content`, given
// by the application), else the sentence that this build has none.
ColumnLayout {
    id: root
    required property SettingsViewModel model
    property Component content: null

    objectName: "updatesSettingsPane"
    spacing: 16

    Loader {
        objectName: "updatesContent"
        Layout.fillWidth: true
        active: root.content !== null
        visible: active
        sourceComponent: root.content
    }
    PaneTitle {
        visible: root.content === null
        title: root.model.paneTitle
    }
    ToneText {
        objectName: "noUpdaterText"
        visible: root.content === null
        Layout.fillWidth: true
        text: root.model.noUpdaterText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.callout
    }
}
