import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// Network Lock or Travel Mode as a switch, a glow button or a plain toggle button. Turning it on
// asks in a dialog first; turning it off acts at once. A change the filter did not take shows
// under the control.
Item {
    id: control
    required property RestrictionControlModel model
    property bool asSwitch: false
    property bool hidesLabel: false
    property bool glow: false

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Accessible.name: model.name

    Shortcut {
        sequence: control.model.shortcut
        context: Qt.WindowShortcut
        onActivated: control.model.toggle()
    }

    ColumnLayout {
        id: column
        spacing: 3

        RowLayout {
            visible: control.asSwitch
            spacing: 6
            ToneText {
                visible: !control.hidesLabel
                text: control.model.name
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.callout
            }
            OnOffSwitch {
                objectName: "restrictionSwitch"
                checked: control.model.isOn
                large: true
                label: control.model.name
                tone: control.model.tint
                onToggled: on => control.model.request(on)
                ToolTip.visible: switchHover.hovered
                ToolTip.text: control.model.help
                ToolTip.delay: 600
                HoverHandler {
                    id: switchHover
                }
            }
        }
        GlowButton {
            objectName: "restrictionGlowButton"
            visible: !control.asSwitch && control.glow
            tone: control.model.glowTint
            isOn: control.model.isOn
            metrics: GlowChromeStyle.Toolbar
            text: control.model.name
            symbol: control.model.symbol
            Accessible.description: control.model.accessibilityValue
            onClicked: control.model.toggle()
            ToolTip.visible: hovering
            ToolTip.text: control.model.help
            ToolTip.delay: 600
        }
        ToneFill {
            id: toggleButton
            objectName: "restrictionToggleButton"
            visible: !control.asSwitch && !control.glow
            implicitWidth: toggleRow.implicitWidth + 16
            implicitHeight: toggleRow.implicitHeight + 8
            tone: control.model.toggleFill
            border.width: 1
            outline: control.model.toggleOutline
            Accessible.role: Accessible.CheckBox
            Accessible.name: control.model.name
            Accessible.checked: control.model.isOn
            ToolTip.visible: toggleArea.containsMouse
            ToolTip.text: control.model.help
            ToolTip.delay: 600
            Row {
                id: toggleRow
                anchors.centerIn: parent
                spacing: 5
                ToneSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: control.model.symbol
                    size: 14
                    tone: control.model.tint
                }
                ToneText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: control.model.name
                    textFormat: Text.PlainText
                    tone: control.model.toggleText
                    font.pixelSize: Fonts.body
                }
            }
            MouseArea {
                id: toggleArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: control.model.toggle()
            }
        }
        ToneText {
            objectName: "restrictionError"
            visible: control.model.errorText.length > 0
            Layout.maximumWidth: 320
            text: control.model.errorText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            tone: Tone.Red
            font.pixelSize: Fonts.caption
        }
    }

    Popup {
        id: dialog
        objectName: "restrictionDialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 3 : 0
        width: 380
        modal: true
        visible: control.model.confirming
        closePolicy: Popup.CloseOnEscape
        onClosed: control.model.cancel()
        padding: 18
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 10
            ToneText {
                text: control.model.dialogTitle
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
            }
            ToneText {
                Layout.fillWidth: true
                text: control.model.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                SquareButton {
                    objectName: "restrictionCancel"
                    text: RulesTexts.t.cancel
                    kind: SquareButtonStyle.Normal
                    onClicked: control.model.cancel()
                }
                SquareButton {
                    objectName: "restrictionConfirm"
                    text: control.model.confirmTitle
                    kind: control.model.confirmDestructive ? SquareButtonStyle.Destructive : SquareButtonStyle.Primary
                    onClicked: control.model.confirm()
                }
            }
        }
    }
}
