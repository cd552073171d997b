import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Onboarding

// One button of a step, drawn as its kind says: primary and wide the wide buttons, normal and link
// the square ones.
Item {
    id: root
    required property var button
    signal pressed(string action)

    readonly property bool isWide: button.wide
    implicitWidth: isWide ? wide.implicitWidth : square.implicitWidth
    implicitHeight: isWide ? wide.implicitHeight : square.implicitHeight
    width: implicitWidth
    height: implicitHeight

    WideButton {
        id: wide
        objectName: visible ? "button-" + root.button.action : ""
        visible: root.isWide
        anchors.fill: parent
        text: root.button.title
        kind: root.button.buttonKind === OnboardingViewModel.PrimaryButton ? WideButtonStyle.Primary
                                                                          : WideButtonStyle.Normal
        Accessible.description: root.button.tooltip
        onClicked: root.pressed(root.button.action)
    }
    SquareButton {
        id: square
        objectName: visible ? "button-" + root.button.action : ""
        visible: !root.isWide
        anchors.fill: parent
        text: root.button.title
        kind: root.button.buttonKind === OnboardingViewModel.LinkButton ? SquareButtonStyle.Link
                                                                       : SquareButtonStyle.Normal
        Accessible.description: root.button.tooltip
        onClicked: root.pressed(root.button.action)
    }
    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.button.tooltip.length > 0
    ToolTip.text: root.button.tooltip
    ToolTip.delay: 600
}
