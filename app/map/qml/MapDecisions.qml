import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Map

// Decide per app: one row per program of the recent flows, newest first, with its app-wide
// verdict picker ("Allow all", "Ask", "Deny all"), and the note on what an app-wide rule does.
ColumnLayout {
    id: panel
    required property MapSectionModel model
    spacing: 10

    SectionTitle {
        title: panel.model.texts.decisionsTitle
        detail: panel.model.texts.decisionsDetail
    }
    HairlineBox {
        Layout.fillWidth: true
        padding: 0
        fill: false
        raised: false
        Column {
            width: parent.width
            Repeater {
                model: panel.model.decisions
                Column {
                    id: row
                    required property string key
                    required property string name
                    required property string line
                    required property string path
                    required property var identity
                    required property bool first
                    objectName: "mapDecision_" + key
                    width: parent.width
                    Hairline { width: parent.width; visible: !row.first }
                    Item {
                        width: parent.width
                        height: Math.max(28, picker.implicitHeight, names.implicitHeight) + 16
                        AppIconView {
                            id: icon
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            path: row.path
                            size: 28
                        }
                        Column {
                            id: names
                            x: icon.x + icon.width + 12
                            width: picker.x - x - 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            ToneText {
                                width: parent.width
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                            }
                            ToneText {
                                width: parent.width
                                text: row.line
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.caption
                            }
                        }
                        Loader {
                            id: picker
                            active: panel.model.link !== null
                            x: parent.width - 12 - width
                            width: 240
                            anchors.verticalCenter: parent.verticalCenter
                            sourceComponent: AppVerdictPicker {
                                objectName: "mapDecisionPicker"
                                model: panel.model.link
                                identity: row.identity
                                width: 240
                            }
                        }
                    }
                }
            }
        }
    }
    ToneText {
        Layout.fillWidth: true
        text: panel.model.texts.decisionsFootnote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Tertiary
        font.pixelSize: Fonts.caption
    }
}
