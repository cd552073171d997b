import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Rules

// The Rules toolbar's "Presets" and "File" menus, with the alert of the notice that reports an
// action and the confirmation of a waiting import.
RowLayout {
    id: root
    required property RulesActionsModel model

    objectName: "rulesActions"
    spacing: root.model.glow ? 0 : 8

    SquareMenu {
        id: presetsMenu
        objectName: "presetsMenu"
        title: root.model.presetsTitle
        tone: root.model.menuTint
        ToolTip.text: root.model.presetsHelp
        ToolTip.visible: presetsHover.hovered && !open
        ToolTip.delay: 600
        HoverHandler {
            id: presetsHover
        }
        Instantiator {
            model: root.model.presets
            delegate: MenuItem {
                required property var modelData
                required property int index
                objectName: "presetItem_" + index
                text: modelData.label
                ToolTip.text: modelData.help
                ToolTip.visible: hovered
                ToolTip.delay: 600
                onTriggered: root.model.choosePreset(index)
            }
            onObjectAdded: (index, object) => presetsMenu.popup.insertItem(index, object)
            onObjectRemoved: (index, object) => presetsMenu.popup.removeItem(object)
        }
    }
    SquareMenu {
        objectName: "fileMenu"
        title: root.model.fileTitle
        tone: root.model.menuTint
        ToolTip.text: root.model.fileHelp
        ToolTip.visible: fileHover.hovered && !open
        ToolTip.delay: 600
        HoverHandler {
            id: fileHover
        }
        MenuItem {
            objectName: "exportRulesItem"
            text: root.model.exportTitle
            enabled: root.model.canExport
            onTriggered: root.model.exportAll()
        }
        MenuItem {
            objectName: "importRulesItem"
            text: root.model.importTitle
            onTriggered: root.model.startImport()
        }
    }

    RulesNoticeDialogs {
        model: root.model
    }
}
