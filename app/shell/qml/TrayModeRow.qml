import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// One switch row of the panel: symbol, title (with its key cap), switch and subtitle; `row` is the
// model's row map.
Item {
    id: root
    required property var row
    signal toggled(bool on)

    implicitHeight: content.implicitHeight + 16
    opacity: row.opacity
    Accessible.role: Accessible.CheckBox
    Accessible.name: row.title
    Accessible.description: row.subtitle
    Accessible.checked: row.switchOn

    ToneFill {
        objectName: "menuModeAccentBar"
        visible: root.row.accentBar
        width: 3
        height: parent.height
        tone: root.row.tone
    }
    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 8
        spacing: 10
        ToneSymbol {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 20
            Layout.preferredHeight: 18
            name: root.row.symbol
            size: 15
            tone: root.row.symbolTone
            Accessible.ignored: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 7
                ToneText {
                    objectName: "menuModeTitle"
                    text: root.row.title
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                    tone: Tone.Primary
                }
                KeyCap {
                    visible: root.row.keyCap.length > 0
                    text: root.row.keyCap
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                OnOffSwitch {
                    objectName: "menuModeSwitch"
                    checked: root.row.switchOn
                    enabled: root.row.switchEnabled
                    label: root.row.title
                    tone: root.row.tone
                    onToggled: on => root.toggled(on)
                }
            }
            ToneText {
                objectName: "menuModeSubtitle"
                Layout.fillWidth: true
                text: root.row.subtitle
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
                wrapMode: Text.Wrap
            }
        }
    }
}
