import QtQuick
import QtQuick.Controls
import Corvane.Kit

// The Rule menu of one launched program: under "Allow" and "Block", a rule for each identity its
// launch offers. A choice adds that rule through the model, which saves it and sends it to the
// guard. `items` are the model's, headings among them.
SquareMenu {
    id: menu
    required property var model
    required property string menuPath
    required property var items

    title: menu.model.ruleMenuTitle
    tone: Tone.Primary

    Instantiator {
        model: menu.items
        delegate: MenuItem {
            required property var modelData
            objectName: "guardRuleItem-" + modelData.action + "-" + modelData.kind
            text: modelData.title
            enabled: !modelData.heading
            font.weight: modelData.heading ? Font.DemiBold : Font.Normal
            onTriggered: menu.model.addRule(menu.menuPath, modelData.action, modelData.kind)
        }
        onObjectAdded: (index, object) => menu.popup.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.popup.removeItem(object)
    }
}
