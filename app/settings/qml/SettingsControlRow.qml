import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Settings
import Corvane.Modules

// One row of a settings pane as its model describes it: the label (with a warning symbol where
// it has one) and help line, then its trailing control: a switch, a picker, a status or count
// text, a fill meter, buttons. A row the organisation fixes is disabled with the caption under it.
ManagedLock {
    id: root
    required property var row
    signal acted(string action, var value)

    objectName: "settingsRow_" + row.label
    Layout.fillWidth: true
    locked: row.locked
    // The caption is the lock's own; only a locked row shows it.

    SettingsRow {
        id: settingsRow
        width: parent.width
        label: root.row.labelSymbol.length > 0 ? "" : root.row.label
        help: root.row.help
        enabled: root.row.enabled

        SymbolImage {
            visible: root.row.symbol.length > 0
            name: root.row.symbol.length > 0 ? root.row.symbol : "checkmark"
            size: 14
            color: Colors.toneColors[root.row.symbolTone]
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            objectName: "rowMeter"
            visible: root.row.control === "meter"
            width: 140
            height: 4
            anchors.verticalCenter: parent.verticalCenter
            color: Colors.brandWell
            Accessible.ignored: true
            Rectangle {
                objectName: "rowMeterFill"
                width: parent.width * root.row.fill
                height: parent.height
                color: Colors.brandSelection
            }
        }
        Text {
            objectName: "rowValue"
            visible: root.row.value.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.row.value
            textFormat: Text.PlainText
            color: Colors.toneColors[root.row.valueTone]
            font.pixelSize: Fonts.callout
            font.weight: root.row.valueMedium ? Font.Medium : Font.Normal
        }
        OnOffSwitch {
            objectName: "rowSwitch"
            visible: root.row.control === "toggle"
            anchors.verticalCenter: parent.verticalCenter
            checked: root.row.on
            large: root.row.large
            tint: Colors.toneColors[root.row.tint]
            label: root.row.label
            onToggled: on => root.acted(root.row.action, on)
        }
        Loader {
            active: root.row.control === "picker"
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
    Row {
        visible: root.row.labelSymbol.length > 0
        parent: settingsRow
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        SymbolImage {
            name: root.row.labelSymbol.length > 0 ? root.row.labelSymbol : "checkmark"
            size: 13
            color: Colors.toneColors[root.row.labelTone]
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "rowWarning"
            text: root.row.label
            textFormat: Text.PlainText
            color: Colors.toneColors[root.row.labelTone]
            font.pixelSize: Fonts.callout
        }
    }
}
