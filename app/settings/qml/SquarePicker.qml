import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Settings

// The compact menu picker of an enumerated setting: the chosen option's title (none when no
// option is chosen), and a menu of every option with a check mark on the chosen one.
SquareMenu {
    id: picker
    required property string label
    required property var options
    required property int chosen
    signal picked(int index)

    objectName: "squarePicker"
    title: chosen >= 0 && chosen < options.length ? options[chosen] : ""
    tone: Tone.Primary
    Accessible.name: label

    // The menu's items are made when it first opens: a pane shows many pickers and each switch
    // makes the pane anew, while few menus are ever opened.
    Connections {
        target: picker.popup
        function onAboutToShow() { items.active = true }
    }
    Instantiator {
        id: items
        active: false
        model: picker.options
        delegate: MenuItem {
            required property string modelData
            required property int index
            objectName: "pickerOption" + index
            text: modelData
            checkable: true
            checked: picker.options[picker.chosen] === modelData
            onTriggered: picker.picked(index)
        }
        onObjectAdded: (index, object) => picker.popup.insertItem(index, object)
        onObjectRemoved: (index, object) => picker.popup.removeItem(object)
    }
}
