import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The panel's switches: the update-lock notice while an update holds the network, Protection,
// Travel Mode and Network Lock with the card that asks before a mode goes on.
ColumnLayout {
    id: root
    required property var model

    objectName: "menuModeRows"
    spacing: 0

    Item { Layout.preferredHeight: 4 }
    RowLayout {
        objectName: "menuUpdateLockRow"
        visible: root.model.updateLockShown
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 8
        ToneSymbol {
            name: "arrow.triangle.2.circlepath"
            size: 14
            tone: Tone.AmberMark
        }
        ToneText {
            objectName: "menuUpdateLockTitle"
            Layout.fillWidth: true
            text: root.model.updateLockTitle
            font.pixelSize: Fonts.callout
            font.weight: Font.Medium
            tone: Tone.Primary
            elide: Text.ElideRight
        }
        SquareButton {
            objectName: "menuRestartNow"
            visible: root.model.restartShown
            kind: SquareButtonStyle.Normal
            text: root.model.restartTitle
            onClicked: root.model.restartNow()
        }
        SquareButton {
            objectName: "menuUnlockNow"
            kind: SquareButtonStyle.Normal
            text: root.model.unlockTitle
            onClicked: root.model.unlockNow()
        }
    }
    Hairline {
        visible: root.model.updateLockShown
        Layout.fillWidth: true
    }
    TrayModeRow {
        objectName: "menuProtectionRow"
        Layout.fillWidth: true
        row: root.model.protectionRow
        onToggled: on => root.model.setProtection(on)
    }
    TrayModeRow {
        objectName: "menuTravelRow"
        Layout.fillWidth: true
        row: root.model.travelRow
        onToggled: on => root.model.requestMode(0, on)
    }
    TrayModeCard {
        objectName: "menuTravelCard"
        visible: root.model.confirming === 0
        Layout.fillWidth: true
        Layout.leftMargin: 44
        Layout.rightMargin: 14
        Layout.bottomMargin: 10
        model: root.model
        card: root.model.card
    }
    TrayModeRow {
        objectName: "menuLockRow"
        Layout.fillWidth: true
        row: root.model.lockRow
        onToggled: on => root.model.requestMode(1, on)
    }
    TrayModeCard {
        objectName: "menuLockCard"
        visible: root.model.confirming === 1
        Layout.fillWidth: true
        Layout.leftMargin: 44
        Layout.rightMargin: 14
        Layout.bottomMargin: 10
        model: root.model
        card: root.model.card
    }
    Item { Layout.preferredHeight: 4 }
    Shortcut {
        sequence: "Ctrl+Shift+T"
        onActivated: root.model.modeShortcut(0)
    }
    Shortcut {
        sequence: "Ctrl+Shift+L"
        onActivated: root.model.modeShortcut(1)
    }
}
