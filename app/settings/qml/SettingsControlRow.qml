import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// One row of a settings pane as its model describes it: the label (with a warning symbol where
// it has one) and help line, then its trailing control: a switch, a picker, a status or count
// text, a fill meter, buttons. A row the organisation fixes is disabled with the caption under it
// (ManagedLock's look; the caption is made only for a locked row, as a pane has many rows and a
// caption's symbol costs its picture).
ColumnLayout {
    id: root
    required property var row
    property string caption: ""
    signal acted(string action, var value)

    objectName: "settingsRow_" + row.label
    Layout.fillWidth: true
    spacing: 0
    // The caption is the lock's own; only a locked row shows it.

    SettingsRow {
        id: settingsRow
        Layout.fillWidth: true
        label: root.row.labelSymbol.length > 0 ? "" : root.row.label
        // Given once the row has its width: a long help line wrapped at no width is laid out a
        // word to a line first, which costs more than the rest of the row.
        help: root.width > 0 ? root.row.help : ""
        enabled: root.row.enabled && !root.row.locked

        // Made only where the row has a symbol: each one draws its picture.
        Loader {
            active: root.row.symbol.length > 0
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: ToneSymbol {
                name: root.row.symbol
                size: 14
                tone: root.row.symbolTone
            }
        }
        Loader {
            active: root.row.controlKind === SettingsViewModel.MeterControl
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: ToneFill {
                objectName: "rowMeter"
                width: 140
                height: 4
                tone: Tone.Well
                Accessible.ignored: true
                ToneFill {
                    objectName: "rowMeterFill"
                    width: parent.width * root.row.fill
                    height: parent.height
                    tone: Tone.Selection
                }
            }
        }
        ToneText {
            objectName: "rowValue"
            visible: root.row.value.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.row.value
            textFormat: Text.PlainText
            tone: root.row.valueTone
            font.pixelSize: Fonts.callout
            font.weight: root.row.valueMedium ? Font.Medium : Font.Normal
        }
        Loader {
            active: root.row.controlKind === SettingsViewModel.ToggleControl
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: OnOffSwitch {
                objectName: "rowSwitch"
                checked: root.row.on
                large: root.row.large
                tone: root.row.tint
                label: root.row.label
                onToggled: on => root.acted(root.row.action, on)
            }
        }
        Loader {
            active: root.row.controlKind === SettingsViewModel.PickerControl
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: SquarePicker {
                label: root.row.pickerLabel
                options: root.row.options
                chosen: root.row.chosen
                onPicked: index => root.acted(root.row.action, index)
            }
        }
        Repeater {
            model: root.row.buttons
            delegate: SquareButton {
                required property var modelData
                objectName: "rowButton_" + modelData.title
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: modelData.title
                kind: modelData.destructive ? SquareButtonStyle.Destructive : SquareButtonStyle.Normal
                enabled: modelData.enabled
                onClicked: root.acted(modelData.action, true)
            }
        }
    }
    // A warning row's label carries its symbol.
    Loader {
        active: root.row.labelSymbol.length > 0
        parent: settingsRow
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Row {
            spacing: 6
            ToneSymbol {
                name: root.row.labelSymbol
                size: 13
                tone: root.row.labelTone
                anchors.verticalCenter: parent.verticalCenter
            }
            ToneText {
                objectName: "rowWarning"
                text: root.row.label
                textFormat: Text.PlainText
                tone: root.row.labelTone
                font.pixelSize: Fonts.callout
            }
        }
    }
    Loader {
        active: root.row.locked
        visible: active
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 9
        sourceComponent: ManagedCaption {
            objectName: "managedLockCaption"
            text: root.caption
        }
    }
}
