import QtQuick
import Corvane.Kit

// One button of a step, drawn as its kind says: primary a wide button, normal and link square ones.
Item {
    id: root
    required property var button
    signal pressed(string action)

    implicitWidth: button.kind === "primary" ? wide.implicitWidth : square.implicitWidth
    implicitHeight: button.kind === "primary" ? wide.implicitHeight : square.implicitHeight
    width: implicitWidth
    height: implicitHeight

    WideButton {
        id: wide
        objectName: visible ? "button-" + root.button.action : ""
        visible: root.button.kind === "primary"
        anchors.fill: parent
        text: root.button.title
        kind: WideButtonStyle.Primary
        Accessible.description: root.button.tooltip
        onClicked: root.pressed(root.button.action)
    }
    SquareButton {
        id: square
        objectName: visible ? "button-" + root.button.action : ""
        visible: root.button.kind !== "primary"
        anchors.fill: parent
        text: root.button.title
        kind: root.button.kind === "link" ? SquareButtonStyle.Link : SquareButtonStyle.Normal
        Accessible.description: root.button.tooltip
        onClicked: root.pressed(root.button.action)
    }
}
