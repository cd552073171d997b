import QtQuick
import Corvane.Kit
import Corvane.Rules

// The Rules section: the geek table in geek mode, the simple lists in every other mode.
Item {
    id: root
    required property RulesViewModel model
    objectName: "rulesView"
    implicitWidth: 880
    implicitHeight: 640

    Loader {
        anchors.fill: parent
        active: root.model.geek && root.model.geekRules !== null
        visible: active
        sourceComponent: GeekRules {
            model: root.model.geekRules
        }
    }
    Loader {
        anchors.fill: parent
        active: !root.model.geek && root.model.simpleRules !== null
        visible: active
        sourceComponent: SimpleRules {
            model: root.model.simpleRules
        }
    }
}
