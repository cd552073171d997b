import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The strip that invites the user to import a rules file; raised while there are no rules.
Item {
    id: root
    required property RulesActionsModel model

    objectName: "rulesImportEntry"
    implicitHeight: box.implicitHeight + 22
    Accessible.role: Accessible.Grouping
    Accessible.name: root.model.entryAccessibleName

    HairlineBox {
        id: box
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        anchors.bottomMargin: 11
        padding: 12
        fill: true
        raised: root.model.entryRaised
        RowLayout {
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ToneText {
                    objectName: "rulesImportEntryTitle"
                    Layout.fillWidth: true
                    text: root.model.entryTitle
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                    tone: Tone.Primary
                    elide: Text.ElideRight
                }
                ToneText {
                    objectName: "rulesImportEntrySubtitle"
                    Layout.fillWidth: true
                    text: root.model.entrySubtitle
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                    wrapMode: Text.Wrap
                }
            }
            GlowButton {
                objectName: "rulesImportEntryButton"
                tone: Tone.Accent
                isOn: false
                metrics: GlowChromeStyle.Toolbar
                text: root.model.entryButtonTitle
                onClicked: root.model.startImport()
            }
        }
    }
}
