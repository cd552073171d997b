import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The Composer's toolbar items: the environment picker, "Environments" and "Code".
RowLayout {
    id: root
    required property var model

    objectName: "composerToolbar"
    spacing: 8

    ComboBox {
        id: picker
        objectName: "environmentPicker"
        Layout.preferredWidth: 150
        model: root.model.environmentRows
        textRole: "title"
        currentIndex: root.model.environmentIndex
        onActivated: index => root.model.chooseEnvironment(index)
        Accessible.name: root.model.pickerTitle
        ToolTip.visible: hovered
        ToolTip.text: root.model.pickerTitle
        ToolTip.delay: 600
        font.pixelSize: Fonts.body
    }
    SquareButton {
        objectName: "environmentsButton"
        kind: SquareButtonStyle.Normal
        text: root.model.environmentsTitle
        onClicked: root.model.openEnvironments()
        HoverHandler { id: environmentsHover }
        ToolTip.visible: environmentsHover.hovered
        ToolTip.text: root.model.environmentsHelp
        ToolTip.delay: 600
    }
    SquareButton {
        objectName: "codeButton"
        kind: SquareButtonStyle.Normal
        text: root.model.codeTitle
        enabled: root.model.codeEnabled
        onClicked: root.model.openCode()
        HoverHandler { id: codeHover }
        ToolTip.visible: codeHover.hovered
        ToolTip.text: root.model.codeHelp
        ToolTip.delay: 600
    }
}
