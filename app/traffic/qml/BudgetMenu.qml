import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Traffic

// A row's budget menu: the seven preset sizes, "Custom..." for the limit editor and, with a
// budget, "Remove budget".
SquareMenu {
    id: budgetMenu
    required property var list
    required property string rowId
    required property bool hasBudget

    tone: Tone.Primary

    Instantiator {
        model: budgetMenu.list.presets
        delegate: MenuItem {
            required property var modelData
            // Named once: the row's menu may go before its items do.
            Component.onCompleted: objectName = "preset" + modelData.label.replace(" ", "") + "_" + budgetMenu.rowId
            text: modelData.label
            onTriggered: budgetMenu.list.setBudget(budgetMenu.rowId, modelData.bytes)
        }
        onObjectAdded: (index, object) => budgetMenu.popup.insertItem(index, object)
        onObjectRemoved: (index, object) => budgetMenu.popup.removeItem(object)
    }
    MenuItem {
        objectName: "customBudget_" + budgetMenu.rowId
        text: TrafficTexts.t.customBudget
        onTriggered: budgetMenu.list.openEditor(budgetMenu.rowId)
    }
    MenuSeparator {
        visible: budgetMenu.hasBudget
        height: visible ? implicitHeight : 0
    }
    MenuItem {
        objectName: "removeBudget_" + budgetMenu.rowId
        visible: budgetMenu.hasBudget
        height: visible ? implicitHeight : 0
        text: TrafficTexts.t.removeBudget
        onTriggered: budgetMenu.list.removeBudget(budgetMenu.rowId)
    }
}
