import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The inbound firewall's page: one row with the counts of blocks and listeners, and, in the Geek
// mode, the button that opens the Inbound section (the simple mode says where it is instead).
Item {
    id: root
    required property var model

    objectName: "inboundFirewallDetail"
    implicitWidth: 480
    implicitHeight: plate.implicitHeight
    Component.onCompleted: root.model.appear()

    RowsPlate {
        id: plate
        width: root.width
        RowChrome {
            RowLayout {
                spacing: 10
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    ToneText {
                        objectName: "inboundDetailTitle"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.model.title
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "inboundDetailSubtitle"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: root.model.subtitle
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
                Item {
                    Layout.minimumWidth: 8
                    Layout.preferredWidth: 8
                }
                SquareButton {
                    objectName: "inboundOpen"
                    visible: root.model.geekMode
                    text: root.model.openLabel + "  \u2192"
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.open()
                }
                ToneText {
                    objectName: "inboundSimpleNote"
                    visible: !root.model.geekMode
                    Layout.preferredWidth: Math.min(implicitWidth, root.width * 0.4)
                    wrapMode: Text.Wrap
                    text: root.model.simpleNote
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                }
            }
        }
    }
}
